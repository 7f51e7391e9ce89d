// One share of a run split over several processes: "shard=i/K" names share i of K (1 <= i <=
// K). A share covers a contiguous range of ids, and the shares of 1..K in order cover the whole
// without overlap: block's shares (target ranges) concatenated in order are the single run's
// block file, match's (source ranges) merged in pair order its score file.
#pragma once

#include <cstdint>
#include <string>

namespace lodmatch {

struct IdRange {
    int64_t begin = 0;
    int64_t end = 0;  // one past the last
    bool contains(int64_t id) const { return id >= begin && id < end; }
    int64_t size() const { return end - begin; }
};

struct Shard {
    int32_t index = 0;  // 0-based
    int32_t count = 1;

    bool whole() const { return count == 1; }
    // The part of [0, total) this share covers: [total*i/K, total*(i+1)/K).
    IdRange share(int64_t total) const;
};

// Reads "i/K" with 1 <= i <= K <= 4096; a usage error (exit 2) naming `key` otherwise.
Shard parseShard(const std::string& key, const std::string& text);

// The stem of one share's output files: "<name>-part<i>of<K>" (i 1-based). Not "<name>." or
// "<name>_", so cleaning the whole run's stem never touches a share's files in progress.
std::string partName(const std::string& name, int32_t index, int32_t count);

inline std::string partName(const std::string& name, const Shard& shard) {
    return partName(name, shard.index, shard.count);
}

}  // namespace lodmatch
