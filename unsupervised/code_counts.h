// How many subjects hold each code (codeOfKey), in 16 maps by the code's top bits: threads that
// count apart join their counts a map each, side by side, where one map would take them one
// after another. The maps are in huge pages, as a million subjects' codes are counted at
// random.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/hash_map.h"
#include "base/worker_threads.h"

namespace lodmatch {

class CodeCounts {
  public:
    static constexpr std::size_t mapCount = 16;
    using Map = LargeHashMap<uint64_t, int32_t>;

    int32_t& operator[](uint64_t code) { return maps_[mapOf(code)][code]; }
    // The subjects holding `code`, or nullptr when none was counted.
    const int32_t* find(uint64_t code) const {
        const Map& map = maps_[mapOf(code)];
        const auto found = map.find(code);
        return found == map.end() ? nullptr : &found->second;
    }
    std::size_t size() const {
        std::size_t codes = 0;
        for (const Map& map : maps_) codes += map.size();
        return codes;
    }
    void reserve(std::size_t codes) {
        for (Map& map : maps_) map.reserve(codes / mapCount + 1);
    }
    // Calls visit(code, subjects) for every code, map by map.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (const Map& map : maps_) {
            for (const auto& [code, subjects] : map) visit(code, subjects);
        }
    }

    // The sums of `parts`, which are emptied: each map on a thread of its own, the largest of
    // the parts' maps taken over whole and the others added to it (adding costs a lookup a
    // code, taking over costs nothing).
    static CodeCounts join(std::vector<CodeCounts>& parts, int32_t threads) {
        CodeCounts out;
        if (parts.empty()) return out;
        runOverShares(
            mapCount, threads,
            [&](std::size_t begin, std::size_t end, int32_t) {
                for (std::size_t m = begin; m < end; ++m) {
                    std::size_t largest = 0;
                    for (std::size_t p = 1; p < parts.size(); ++p) {
                        if (parts[p].maps_[m].size() > parts[largest].maps_[m].size()) largest = p;
                    }
                    Map& map = out.maps_[m];
                    map = std::move(parts[largest].maps_[m]);
                    for (std::size_t p = 0; p < parts.size(); ++p) {
                        if (p == largest) continue;
                        for (const auto& [code, subjects] : parts[p].maps_[m])
                            map[code] += subjects;
                        Map().swap(parts[p].maps_[m]);
                    }
                }
            },
            1);
        return out;
    }

  private:
    static std::size_t mapOf(uint64_t code) { return static_cast<std::size_t>(code >> 60); }

    std::array<Map, mapCount> maps_;
};

}  // namespace lodmatch
