// "genetic": evolves sets of comparisons (one bit per comparison) by rank-based selection,
// one-point crossover and bit-flip mutation; the best individual ever kept wins.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "learning/learning_task.h"

namespace lodmatch {

// The C library's rand() recurrence with a state of its own, starting as rand() does before
// any srand() (seed 1), so every thread draws the same repeatable sequence without sharing.
class ThreadRandom {
  public:
    ThreadRandom();
    int next();  // 0 .. RAND_MAX

  private:
    char state_[128];
    random_data data_{};
};

struct Individual {
    std::vector<uint8_t> genes;  // gene i set: comparison i is used
    int32_t index = 0;           // position of its configuration among the evaluated ones
    float goal = 0;
};

// Population size: min(popsize, 2^n) without overflow.
int64_t populationSize(int32_t popsize, std::size_t comparisons);
// Genes set per initial individual on average: min(topsim, n div 4).
int32_t initialGeneCount(int32_t topsim, std::size_t comparisons);

void learnGenetic(LearningTask& task);

}  // namespace lodmatch
