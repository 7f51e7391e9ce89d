// Ground-truth labels: pairs of a source and a target subject known to describe the same
// thing, packed into 64-bit pair keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "repository/hash_map.h"

namespace lodmatch {

// target id x 2^32 + source id: compared as signed integers, keys order by target, then
// source. Block files and label sets use the same packing.
using PairKey = int64_t;

inline PairKey makePairKey(int32_t source, int32_t target) {
    return static_cast<PairKey>((static_cast<uint64_t>(static_cast<uint32_t>(target)) << 32) |
                                static_cast<uint32_t>(source));
}
inline int32_t pairSource(PairKey key) { return static_cast<int32_t>(key & 0xFFFFFFFF); }
inline int32_t pairTarget(PairKey key) { return static_cast<int32_t>(key >> 32); }

// A selected or read link: a pair and its score.
struct ScoredPair {
    PairKey key = 0;
    float score = 0;
};

using LabelSet = HashSet<PairKey>;
using SubjectIdSet = HashSet<int32_t>;

// Reads a label file: one "<source id>\t<target id>" per line, further tab-separated columns
// ignored, runs of tabs counting as one, each field read as by atoi. Lines with fewer than two
// fields are skipped; a repeated pair counts once. Fails (exit 1) when the file cannot be read.
LabelSet readLabelFile(const std::string& path);

// The labels whose source id is in `sourceIds`.
LabelSet restrictLabels(const LabelSet& labels, const SubjectIdSet& sourceIds);

}  // namespace lodmatch
