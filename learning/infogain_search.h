// "infogain": ranks the comparisons by the best information gain of a threshold on each one's
// scores, and takes the topsim best together.
#pragma once

#include <cstdint>
#include <vector>

#include "learning/learning_task.h"

namespace lodmatch {

// Entropy in bits of a two-class split of a and b items; 0 when either is 0.
float twoClassEntropy(int32_t a, int32_t b);

// The best gain over thresholds lo, lo + step, ... up to hi (step = range / 10) of splitting
// the unlabelled scores N from the labelled scores P.
float informationGain(const std::vector<float>& unlabelled, const std::vector<float>& labelled);

void learnInfogain(LearningTask& task);

}  // namespace lodmatch
