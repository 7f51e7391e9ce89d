// The first half of the auto job, shared with supervised learning: align the predicates, plan
// a comparison per aligned pair, generate candidates by meta-blocking and compare every
// candidate (and a sample of random pairs) with the planned measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/pair_key.h"
#include "base/system_parameters.h"
#include "unsupervised/auto_job.h"
#include "unsupervised/candidate_generation.h"
#include "unsupervised/comparison_plan.h"
#include "unsupervised/fellegi_sunter.h"
#include "unsupervised/stage_clock.h"

namespace lodmatch {

struct CandidateComparisons {
    std::vector<PlannedComparison> plan;
    // The first comparisons of the plan, the ones the auto job fits its model on; learning's
    // variants of them follow.
    int32_t unsupervisedComparisons = 0;
    std::vector<PairKey> candidates;  // in block order
    std::vector<float> values;        // candidate i, comparison c at i x plan + c; -1: missing
    // With values per comparison not kept: per candidate, the sum of its values above 0.
    std::vector<float> similarities;
    LevelMatrix levels;        // the candidates' agreement levels
    LevelMatrix randomLevels;  // of random pairs, from which u is estimated
    CandidateSummary blocking;
    int32_t sourceCount = 0;
    int32_t targetCount = 0;
};

// Runs those stages on parameters.src and parameters.trg and writes <stem>.align and
// <stem>.block. Builds the token dictionary, which the caller clears when done. With
// `onlyPairs`, compares just those pairs (the ones inside both repositories), writes nothing
// and draws no random pairs: what explaining a few links needs.
CandidateComparisons compareCandidates(const SystemParameters& parameters,
                                       const AutoSettings& settings, const std::string& stem,
                                       StageClock& clock,
                                       const std::vector<PairKey>* onlyPairs = nullptr);

}  // namespace lodmatch
