// "heuristic": a bottom-up search that merges pairs of configurations of the current level and
// keeps a merge only when it is at least as good as both parents.
#pragma once

#include <cstdint>
#include <vector>

#include "learning/learning_task.h"

namespace lodmatch {

// Signature of a feature set: bit (rank mod 32) for each feature, bit 31 for rank -1,
// sign-extended to 64 bits. Feature sets of equal ranks share a signature.
int64_t featureSignature(const std::vector<int32_t>& features, const std::vector<int32_t>& rank);

void learnHeuristic(LearningTask& task);

}  // namespace lodmatch
