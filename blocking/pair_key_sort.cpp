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

using Shifts = std::array<int, maximumDigits>;

inline std::size_t digitOf(PairKey key, int shift) {
    return static_cast<std::size_t>(((static_cast<uint64_t>(key) ^ signBit) >> shift) &
                                    (bucketCount - 1));
}

// The bit positions at which each digit starts, lowest first: greedy windows over the bits
// that vary between keys, skipping runs of bits that all keys share.
int digitLayout(uint64_t varying, Shifts& shifts) {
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

// LSD radix sort of a[0, n) on the given digits, through `scratch` (room for n keys).
void sortByDigits(PairKey* a, std::size_t n, PairKey* scratch, const Shifts& shifts, int digits) {
    if (n < 256) {
        std::sort(a, a + n);
        return;
    }
    std::array<std::array<std::size_t, bucketCount>, maximumDigits> counts;
    for (int d = 0; d < digits; ++d) counts[static_cast<std::size_t>(d)].fill(0);
    for (std::size_t i = 0; i < n; ++i) {
        for (int d = 0; d < digits; ++d)
            ++counts[static_cast<std::size_t>(d)]
                    [digitOf(a[i], shifts[static_cast<std::size_t>(d)])];
    }
    PairKey* from = a;
    PairKey* to = scratch;
    for (int d = 0; d < digits; ++d) {
        const int shift = shifts[static_cast<std::size_t>(d)];
        std::array<std::size_t, bucketCount>& count = counts[static_cast<std::size_t>(d)];
        if (count[digitOf(from[0], shift)] == n) continue;  // a digit all keys share
        std::size_t offset = 0;
        for (std::size_t& c : count) {
            const std::size_t size = c;
            c = offset;
            offset += size;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const PairKey key = from[i];
            to[count[digitOf(key, shift)]++] = key;
        }
        std::swap(from, to);
    }
    if (from != a) std::memcpy(a, from, n * sizeof(PairKey));
}

// In place by the top digit (American flag sort), then each bucket by the lower digits with a
// scratch the size of the largest bucket: no scratch as large as the keys, so sorting touches
// no fresh memory, and each bucket's passes stay in cache.
void radixSort(KeyBuffer& keys, KeyBuffer& scratch) {
    uint64_t anyOne = 0;
    uint64_t allOnes = ~uint64_t{0};
    for (PairKey key : keys) {
        const uint64_t k = static_cast<uint64_t>(key) ^ signBit;
        anyOne |= k;
        allOnes &= k;
    }
    Shifts shifts{};
    const int digits = digitLayout(anyOne ^ allOnes, shifts);
    if (digits == 0) return;  // all keys equal
    const int top = shifts[static_cast<std::size_t>(digits - 1)];

    std::array<std::size_t, bucketCount> count{};
    for (PairKey key : keys) ++count[digitOf(key, top)];
    std::array<std::size_t, bucketCount> head;
    std::array<std::size_t, bucketCount> tail;
    std::size_t offset = 0;
    std::size_t largest = 0;
    for (std::size_t b = 0; b < bucketCount; ++b) {
        head[b] = offset;
        offset += count[b];
        tail[b] = offset;
        largest = std::max(largest, count[b]);
    }
    PairKey* a = keys.data();
    for (std::size_t b = 0; b < bucketCount; ++b) {
        while (head[b] < tail[b]) {
            // Carry the key at the bucket's front to its home, swapping until one belongs here.
            PairKey key = a[head[b]];
            std::size_t home = digitOf(key, top);
            while (home != b) {
                std::swap(key, a[head[home]++]);
                home = digitOf(key, top);
            }
            a[head[b]++] = key;
        }
    }
    if (scratch.size() < largest) {
        // Nothing in the scratch is kept: the old one goes before the larger one comes, so the
        // two are never held together.
        KeyBuffer().swap(scratch);
        scratch.resize(largest);
    }
    std::size_t start = 0;
    for (std::size_t b = 0; b < bucketCount; ++b) {
        sortByDigits(a + start, count[b], scratch.data(), shifts, digits - 1);
        start += count[b];
    }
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

void sortUniqueBuckets(KeyBuffer& keys, const std::vector<std::size_t>& starts,
                       KeyBuffer& scratch) {
    std::size_t largest = 0;
    for (std::size_t b = 0; b + 1 < starts.size(); ++b)
        largest = std::max(largest, starts[b + 1] - starts[b]);
    if (largest >= radixThreshold && scratch.size() < largest) {
        KeyBuffer().swap(scratch);
        scratch.resize(largest);
    }
    PairKey* a = keys.data();
    std::size_t kept = 0;
    for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
        PairKey* bucket = a + starts[b];
        const std::size_t n = starts[b + 1] - starts[b];
        if (n < radixThreshold) {
            std::sort(bucket, bucket + n);
        } else {
            uint64_t anyOne = 0;
            uint64_t allOnes = ~uint64_t{0};
            for (std::size_t i = 0; i < n; ++i) {
                const uint64_t k = static_cast<uint64_t>(bucket[i]) ^ signBit;
                anyOne |= k;
                allOnes &= k;
            }
            Shifts shifts{};
            const int digits = digitLayout(anyOne ^ allOnes, shifts);
            if (digits > 0) sortByDigits(bucket, n, scratch.data(), shifts, digits);
        }
        // Buckets hold disjoint ranges of keys: repeats lie within one.
        const std::size_t unique =
            static_cast<std::size_t>(std::unique(bucket, bucket + n) - bucket);
        if (a + kept != bucket) std::memmove(a + kept, bucket, unique * sizeof(PairKey));
        kept += unique;
    }
    keys.resize(kept);
}

void sortUniqueKeysStandard(KeyBuffer& keys, KeyBuffer&) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace lodmatch
