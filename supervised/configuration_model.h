// The configuration searches of the clearn job as models of the learn job: the candidates'
// comparison values become the searches' score entries, and a learned configuration keeps
// links by its own rule (its threshold and filtering ratio over mutual bests).
#pragma once

#include <cstddef>
#include <vector>

#include "base/hash_map.h"
#include "labels/labels.h"
#include "matching/configuration.h"
#include "matching/score_file.h"
#include "unsupervised/candidate_comparisons.h"

namespace lodmatch {

// The candidates `which` as score entries: one value per comparison (a missing value is 0, as
// in the engine's detailed scores) and pair weight 1 (the candidates carry no target weight).
std::vector<ScoreEntryEx> scoreEntriesOf(const CandidateComparisons& compared,
                                         const std::vector<std::size_t>& which);

// The labels whose source is in one of `folds`.
LabelSet labelsOfFolds(const LabelSet& labels, const HashMap<int32_t, int32_t>& fold,
                       const std::vector<int32_t>& folds);

// One comparison per column for a configuration's bookkeeping; the columns are the learn job's
// comparisons, in order, and the configuration names them by number.
std::vector<Comparison> columnComparisons(std::size_t columns);

// The combined score of each candidate `which` under `configuration`.
std::vector<float> configurationScores(const Configuration& configuration,
                                       const CandidateComparisons& compared,
                                       const std::vector<std::size_t>& which);

// The links the configuration keeps among `which` (scores from configurationScores): score
// above 0 and at least its threshold, and at least its filtering ratio times the best score of
// the pair's source and of its target.
std::vector<ScoredPair> configurationLinks(const Configuration& configuration,
                                           const CandidateComparisons& compared,
                                           const std::vector<std::size_t>& which,
                                           const std::vector<float>& scores);

}  // namespace lodmatch
