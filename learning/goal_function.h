// How every learning algorithm judges a configuration: score the training pairs, keep the
// mutual best pairs, and measure how many of the top |labels| pairs are labelled.
#pragma once

#include <cstdint>
#include <vector>

#include "labels/labels.h"
#include "matching/configuration.h"

namespace lodmatch {

struct ScoredTriple {
    int32_t source;
    int32_t target;
    float score;
};

// Keeps each pair whose score is above 0 and at least `threshold`, and at least
// ratio x the higher of the best such scores of its source and of its target. Input order.
std::vector<ScoredPair> selectPairs(const std::vector<ScoredTriple>& pairs, float ratio,
                                    float threshold);

// Scratch space of one thread's goal computations over one score list, reused across calls:
// best-score arrays indexed by subject id instead of hash maps built anew each time.
class GoalWorkspace {
  public:
    explicit GoalWorkspace(const std::vector<ScoreEntryEx>& scores);

    // Sets the configuration's threshold to the score of the last labelled pair among its
    // min(|labels|, selected) best selected pairs (0 when none is labelled), and its
    // trainingResult to the figures at that cut. Pairs of equal score keep list order.
    void fitThreshold(Configuration& configuration, const LabelSet& labels);

    // Selects pairs under the configuration's threshold and filtering ratio and counts the
    // labelled ones.
    Evaluation evaluate(const Configuration& configuration, const LabelSet& labels);

  private:
    // Scores every entry and keeps the mutual bests; fills selected_ (indices into scores_).
    void select(const Configuration& configuration, float threshold);

    const std::vector<ScoreEntryEx>& scores_;
    std::vector<float> score_;          // per entry
    std::vector<uint32_t> sourceSlot_;  // per entry: its source's slot in bestOfSource_
    std::vector<uint32_t> targetSlot_;  // per entry: its target's slot in bestOfTarget_
    std::vector<float> bestOfSource_;   // per distinct source (or per id of a dense range)
    std::vector<float> bestOfTarget_;
    std::vector<uint32_t> selected_;  // entry indices
};

// Convenience forms over a fresh workspace.
void fitThreshold(const std::vector<ScoreEntryEx>& scores, Configuration& configuration,
                  const LabelSet& labels);
Evaluation evaluateConfiguration(const std::vector<ScoreEntryEx>& scores, const LabelSet& labels,
                                 const Configuration& configuration);

// One single-feature configuration per comparison of `thread` (with its kind and ratio), each
// fitted; the thresholds found go to thread.featureThresholds. Sorted by goal, highest first
// (stable).
std::vector<Configuration> rankSingleFeatures(GoalWorkspace& workspace, Configuration& thread,
                                              const LabelSet& labels);

struct FeatureRanks {
    std::vector<int32_t> rank;  // per comparison: position in the ranked list, -1 when not kept
    int32_t count = 0;          // min(limit, |ranked|)
};

// Ranks the features of the first `limit` ranked configurations whose goal is above 0.
FeatureRanks featureRanks(const std::vector<Configuration>& ranked, int32_t limit,
                          std::size_t comparisons);

// The single feature of a single-feature configuration.
inline int32_t singleFeature(const Configuration& configuration) {
    return configuration.features.front();
}

}  // namespace lodmatch
