// The two simplest searches: "naive" takes the best single comparisons together, "acceptall"
// takes every comparison.
#pragma once

#include "learning/learning_task.h"

namespace lodmatch {

// The topsim best single comparisons, best first; returns at once without comparisons.
void learnNaive(LearningTask& task);

// Every comparison; also without comparisons (an empty configuration, goal 0).
void learnAcceptAll(LearningTask& task);

}  // namespace lodmatch
