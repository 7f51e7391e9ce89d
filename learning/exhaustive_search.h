// "exhaustive": every subset of at least two of the topsim best single comparisons.
#pragma once

#include <cstdint>
#include <vector>

#include "learning/learning_task.h"

namespace lodmatch {

// The largest topsim "exhaustive" accepts: 2^24 configurations per thread.
inline constexpr int32_t exhaustiveTopsimLimit = 24;

// The features of subset j over `top`: top[i] for every set bit i, in ascending i.
std::vector<int32_t> subsetFeatures(uint64_t j, const std::vector<int32_t>& top);

void learnExhaustive(LearningTask& task);

}  // namespace lodmatch
