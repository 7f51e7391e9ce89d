// The "clink" job: which aligned kind-0 predicate pairs are worth keeping as blocking keys. Keys
// are removed greedily while the share of labelled pairs the remaining keys generate stays at
// or above drop x the share of all keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "alignment/alignment_file.h"
#include "base/system_parameters.h"
#include "labels/labels.h"
#include "repository/data_source.h"

namespace lodmatch {

// At most this many keys: the key mask has 64 bits, and the full mask 2^M - 1 must fit.
inline constexpr std::size_t maximumBlockingKeys = 63;

using KeyMask = uint64_t;

struct KeySelection {
    KeyMask start = 0;   // every key
    KeyMask chosen = 0;  // the keys kept
    std::size_t startPairs = 0;
    float startRecall = 0;
};

// The greedy removal over the keys' pair sets (sorted, without repeats).
KeySelection selectBlockingKeys(const std::vector<std::vector<PairKey>>& keyPairs,
                                const LabelSet& labels, float drop);

// Learns the keys and writes the kept entries with their token lists to `outputPath`; prints
// the "LearnBlock," line to the console and run log.
void learnBlockingKeys(DataSource& source, DataSource& target, const Alignment& alignment,
                       const SubjectIdSet& sourceFilter, const LabelSet& labels,
                       const SystemParameters& parameters, const std::string& outputPath);

}  // namespace lodmatch
