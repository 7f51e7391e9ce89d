// The ratio rule that picks links from scored pairs, shared by the filter job (streaming a score
// file) and configuration learning (pairs in memory). A pair is eligible when its score is
// above 0 and not below the threshold; it is kept when its score also reaches ratio x the
// higher of the best eligible scores of its source and of its target. With ratio 1 a link
// survives only when neither its source nor its target has a better one.
#pragma once

#include <algorithm>
#include <cstdint>

#include "filtering/best_scores.h"

namespace lodmatch {

class MutualBestSelection {
  public:
    MutualBestSelection(float ratio, float threshold) : ratio_(ratio), threshold_(threshold) {}

    bool eligible(float score) const { return score > 0.0f && score >= threshold_; }

    // First pass: every pair, in any order.
    void observe(int32_t source, int32_t target, float score) {
        if (!eligible(score)) return;
        bestOfSource_.raise(source, score);
        bestOfTarget_.raise(target, score);
    }

    // Takes in what another selection of the same rule observed (of other pairs).
    void observeAll(const MutualBestSelection& other) {
        bestOfSource_.raiseTo(other.bestOfSource_);
        bestOfTarget_.raiseTo(other.bestOfTarget_);
    }

    // Takes in what the same rule observed on every other rank (of other pairs); every rank
    // calls it at once.
    void observeOverRanks(const RankExchange& ranks) {
        bestOfSource_.raiseOverRanks(ranks);
        bestOfTarget_.raiseOverRanks(ranks);
    }

    // Second pass, after every pair was observed.
    bool keeps(int32_t source, int32_t target, float score) const {
        if (!eligible(score)) return false;
        return score >= ratio_ * std::max(bestOfSource_.at(source), bestOfTarget_.at(target));
    }

  private:
    float ratio_;
    float threshold_;
    BestScores bestOfSource_;
    BestScores bestOfTarget_;
};

}  // namespace lodmatch
