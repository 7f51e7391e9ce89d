// The "clearn" job: learns a configuration on the training part with one of six searches, one
// thread per configuration kind (16), and keeps the one that does best on the validation part.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "alignment/alignment_file.h"
#include "base/system_parameters.h"
#include "learning/learning_task.h"

namespace lodmatch {

// Indexed by LearningAlgorithmKind: naive, heuristic, exhaustive, infogain, genetic, acceptall.
extern const std::array<LearningAlgorithm, 6> learningAlgorithms;

inline constexpr int32_t learningThreads = 16;

// The winner: the highest validation F-measure, ties going to the higher thread index.
std::size_t winningConfiguration(const std::vector<Configuration>& configurations);

// The alignment entries (with token lists) behind the features, in ascending feature order;
// feature f stands for the f-th kind-0 entry.
Alignment reducedAlignment(const Alignment& alignment, std::vector<int32_t> features);

// "%sdetail_%s_%d_thread" from temp, name and the algorithm index.
std::string detailPrefix(const SystemParameters& parameters);

// Runs the search `parameters.algorithm` on learningThreads threads, one per configuration
// kind, over the training pairs, and returns the configuration that does best on the
// validation pairs, its features in ascending order. A quiet search prints nothing and writes
// no detail files.
Configuration searchConfiguration(const SystemParameters& parameters,
                                  const std::vector<Comparison>& comparisons,
                                  const std::vector<ScoreEntryEx>& training,
                                  const LabelSet& trainingLabels,
                                  const std::vector<ScoreEntryEx>& validation,
                                  const LabelSet& validationLabels, bool quiet);

// Reads split, label, align and <output><name>.score.training / .score.validation, runs the
// algorithm named by `algorithm` on 16 threads, writes <output><name>.config.clearn.<a> and
// .align.clearn.<a>, and prints "Learning,<name>.config.clearn.<a>,<configuration>,<seconds>".
// Usage errors: an unknown algorithm, topsim below 0 (naive, heuristic) or above 31 (heuristic).
// Fails (exit 2) on a missing algorithm or a search size the algorithm cannot take.
void checkLearningSettings(const SystemParameters& parameters);

void runLearningJob(SystemParameters parameters);

}  // namespace lodmatch
