#include "blocking/pair_key_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace lodmatch {
namespace {

constexpr int digitBits = 11;
constexpr std::size_t bucketCount = std::size_t{1} << digitBits;
constexpr int maximumDigits = (64 + digitBits - 1) / digitBits;
// Below this size a comparison sort beats the histograms.
constexpr std::size_t radixThreshold = 4096;
// Flipping the sign bit makes unsigned order equal signed order.
constexpr uint64_t signBit = uint64_t{1} << 63;

// The bit positions at which each pass's digit starts: greedy windows over the bits that
// vary between keys, skipping runs of bits that all keys share.
int digitLayout(uint64_t varying, std::array<int, maximumDigits>& shifts) {
    int count = 0;
    int position = 0;
    while (position < 64) {
        const uint64_t above = position == 0 ? varying : varying & (~uint64_t{0} << position);
        if (above == 0) break;
        position = std::countr_zero(above);
        shifts[static_cast<std::size_t>(count++)] = position;
        position += digitBits;
    }
    return count;
}

void radixSort(KeyBuffer& keys, KeyBuffer& scratch) {
    const std::size_t n = keys.size();
    uint64_t anyOne = 0;
    uint64_t allOnes = ~uint64_t{0};
    for (PairKey key : keys) {
        const uint64_t k = static_cast<uint64_t>(key) ^ signBit;
        anyOne |= k;
        allOnes &= k;
    }
    std::array<int, maximumDigits> shifts{};
    const int digits = digitLayout(anyOne ^ allOnes, shifts);
    if (digits == 0) return;  // all keys equal

    std::vector<std::array<std::size_t, bucketCount>> counts(static_cast<std::size_t>(digits));
    for (auto& count : counts) count.fill(0);
    for (PairKey key : keys) {
        const uint64_t k = static_cast<uint64_t>(key) ^ signBit;
        for (int d = 0; d < digits; ++d) ++counts[d][(k >> shifts[d]) & (bucketCount - 1)];
    }
    if (scratch.size() < n) scratch.resize(n);
    PairKey* from = keys.data();
    PairKey* to = scratch.data();
    for (int d = 0; d < digits; ++d) {
        std::size_t offset = 0;
        for (std::size_t& c : counts[d]) {
            const std::size_t size = c;
            c = offset;
            offset += size;
        }
        const int shift = shifts[d];
        std::size_t* position = counts[d].data();
        for (std::size_t i = 0; i < n; ++i) {
            const PairKey key = from[i];
            const uint64_t k = static_cast<uint64_t>(key) ^ signBit;
            to[position[(k >> shift) & (bucketCount - 1)]++] = key;
        }
        std::swap(from, to);
    }
    if (from != keys.data()) std::memcpy(keys.data(), from, n * sizeof(PairKey));
}

}  // namespace

void sortUniqueKeys(KeyBuffer& keys, KeyBuffer& scratch) {
    if (keys.size() < radixThreshold) {
        std::sort(keys.begin(), keys.end());
    } else {
        radixSort(keys, scratch);
    }
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void sortUniqueKeysStandard(KeyBuffer& keys, KeyBuffer&) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace lodmatch
