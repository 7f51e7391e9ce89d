// The compared candidates as classifier rows, and the links a classifier's probabilities keep.
#pragma once

#include <cstddef>
#include <vector>

#include "base/pair_key.h"
#include "supervised/boosted_trees.h"
#include "unsupervised/candidate_comparisons.h"
#include "unsupervised/link_selection.h"

namespace lodmatch {

// The classifier's inputs of every candidate, a row each: its comparison values (missing ones,
// -1, become NaN, which the trees handle as missing), then how it stands among its rivals: how
// far its summed value lies below the best of its source's candidates and of its target's,
// and how far each of its values lies below the best of that comparison among its source's
// candidates, then among its target's (NaN where its value is missing). With `withWeight`,
// three more: the match weight the auto job's model, fitted on the same candidates without
// labels, gives the candidate, and how far it lies below the best weight of its source's
// candidates and of its target's.
FeatureRows candidateFeatures(const CandidateComparisons& compared, bool withWeight);

// The rows of the candidates `which` (indexes).
FeatureRows rowsOf(const FeatureRows& features, const std::vector<std::size_t>& which);

// The links kept among the candidates `which`: probability at least `threshold`, best first
// while the cardinality allows (equal probabilities by their summed comparison values).
std::vector<ScoredPair> linksOf(const CandidateComparisons& compared,
                                const std::vector<std::size_t>& which,
                                const std::vector<float>& probabilities, float threshold,
                                Cardinality cardinality);

}  // namespace lodmatch
