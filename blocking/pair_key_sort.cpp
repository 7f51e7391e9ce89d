#include "blocking/pair_key_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace lodmatch {
namespace {

constexpr int digitCount = 8;
constexpr std::size_t bucketCount = 256;
// Below this size a comparison sort is faster than eight histograms.
constexpr std::size_t radixThreshold = 4096;

// Byte d of the key with the sign bit flipped, so unsigned byte order is signed key order.
inline std::size_t digit(uint64_t key, int d) {
    return static_cast<std::size_t>(((key ^ (uint64_t{1} << 63)) >> (8 * d)) & 0xFF);
}

void radixSort(std::vector<PairKey>& keys) {
    const std::size_t n = keys.size();
    std::array<std::array<std::size_t, bucketCount>, digitCount> counts{};
    for (PairKey key : keys) {
        for (int d = 0; d < digitCount; ++d) ++counts[d][digit(static_cast<uint64_t>(key), d)];
    }
    auto scratch = std::make_unique_for_overwrite<PairKey[]>(n);
    PairKey* from = keys.data();
    PairKey* to = scratch.get();
    for (int d = 0; d < digitCount; ++d) {
        std::array<std::size_t, bucketCount>& count = counts[d];
        // A byte that every key shares leaves the order unchanged: skip the pass.
        if (count[digit(static_cast<uint64_t>(from[0]), d)] == n) continue;
        std::size_t offset = 0;
        for (std::size_t& c : count) {
            const std::size_t size = c;
            c = offset;
            offset += size;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const PairKey key = from[i];
            to[count[digit(static_cast<uint64_t>(key), d)]++] = key;
        }
        std::swap(from, to);
    }
    if (from != keys.data()) std::memcpy(keys.data(), from, n * sizeof(PairKey));
}

}  // namespace

void sortUniqueKeys(std::vector<PairKey>& keys) {
    if (keys.size() < radixThreshold) {
        std::sort(keys.begin(), keys.end());
    } else {
        radixSort(keys);
    }
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void sortUniqueKeysStandard(std::vector<PairKey>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace lodmatch
