// The compared candidates as classifier rows, and the links a classifier's probabilities keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/pair_key.h"
#include "supervised/boosted_trees.h"
#include "unsupervised/candidate_comparisons.h"
#include "unsupervised/link_selection.h"

namespace lodmatch {

// The classifier's inputs of the candidates, a row each: its comparison values (missing ones,
// -1, become NaN, which the trees handle as missing), then how it stands among its rivals: how
// far its summed value lies below the best of its source's candidates and of its target's,
// and how far each of its values lies below the best of that comparison among its source's
// candidates, then among its target's (NaN where its value is missing). With `withWeight`,
// three more: the match weight the auto job's model, fitted on the same candidates without
// labels, gives the candidate, and how far it lies below the best weight of its source's
// candidates and of its target's.
FeatureRows candidateFeatures(const CandidateComparisons& compared, bool withWeight);

// The same rows for any range or subset of the candidates, so a large candidate set need not
// hold all its rows at once: how each candidate stands among its rivals is worked out once,
// over every candidate. `weights` (one per candidate, or none) are the match weights the three
// last columns describe.
class CandidateFeatureTable {
  public:
    CandidateFeatureTable(const CandidateComparisons& compared, std::vector<double> weights);
    int32_t columns() const;
    FeatureRows rows(std::size_t begin, std::size_t end) const;
    FeatureRows rowsOf(const std::vector<std::size_t>& which) const;

  private:
    // Per subject id: the best summed value, the best value of each comparison and the best
    // weight among its candidates.
    struct Best {
        std::vector<float> sums;
        std::vector<float> columns;  // subject x comparisons
        std::vector<double> weights;
    };
    void raise(Best& best, std::size_t subject, std::size_t i);
    void append(std::size_t i, std::vector<float>& out) const;

    const CandidateComparisons& compared_;
    std::size_t comparisons_;
    std::vector<double> weights_;
    std::vector<float> sums_;  // per candidate, its values above 0 summed
    Best ofSource_;
    Best ofTarget_;
};

// The rows of the candidates `which` (indexes).
FeatureRows rowsOf(const FeatureRows& features, const std::vector<std::size_t>& which);

// The links kept among the candidates `which`: probability at least `threshold`, best first
// while the cardinality allows (equal probabilities by their summed comparison values).
std::vector<ScoredPair> linksOf(const CandidateComparisons& compared,
                                const std::vector<std::size_t>& which,
                                const std::vector<float>& probabilities, float threshold,
                                Cardinality cardinality);

}  // namespace lodmatch
