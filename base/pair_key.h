// The 64-bit key of a (source, target) subject pair, used by block files, label sets and link
// selection alike, and a pair with its score.
#pragma once

#include <cstdint>

namespace lodmatch {

// target id x 2^32 + source id: compared as signed integers, keys order by target, then
// source.
using PairKey = int64_t;

inline PairKey makePairKey(int32_t source, int32_t target) {
    return static_cast<PairKey>((static_cast<uint64_t>(static_cast<uint32_t>(target)) << 32) |
                                static_cast<uint32_t>(source));
}
inline int32_t pairSource(PairKey key) {
    return static_cast<int32_t>(key & 0xFFFFFFFF);
}
inline int32_t pairTarget(PairKey key) {
    return static_cast<int32_t>(key >> 32);
}

// A selected or read link: a pair and its score.
struct ScoredPair {
    PairKey key = 0;
    float score = 0;
};

}  // namespace lodmatch
