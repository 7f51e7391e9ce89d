// The compared candidates as classifier rows, and the links a classifier's probabilities keep.
#pragma once

#include <cstddef>
#include <vector>

#include "base/pair_key.h"
#include "supervised/boosted_trees.h"
#include "unsupervised/candidate_comparisons.h"
#include "unsupervised/link_selection.h"

namespace lodmatch {

// The comparison values of the candidates `which` (indexes), a row each; missing values (-1)
// become NaN, which the trees handle as missing.
FeatureRows rowsOf(const CandidateComparisons& compared, const std::vector<std::size_t>& which);

// The links kept among the candidates `which`: probability at least `threshold`, best first
// while the cardinality allows (equal probabilities by their summed comparison values).
std::vector<ScoredPair> linksOf(const CandidateComparisons& compared,
                                const std::vector<std::size_t>& which,
                                const std::vector<float>& probabilities, float threshold,
                                Cardinality cardinality);

}  // namespace lodmatch
