// The "match" job.
#pragma once

#include "base/shard.h"
#include "base/system_parameters.h"
#include "matching/scoring.h"

namespace lodmatch {

// Fails (exit 2) unless thread and buffer are at least 1.
void checkScoringSettings(const SystemParameters& parameters);

// Loads the aligned predicates of both repositories, reads the configuration (config; with
// detail and no config, every kind-0 alignment entry compared by JaccardBM25), prints
// "Number of similarity functions:<features>", scores into <output><name>.score and prints
// "Matching,<name>,<seconds>". With a shard, only its share of the block file's pairs. When
// `times` is given it receives the split of the scoring's time.
void runMatching(SystemParameters parameters, const Shard& shard = {},
                 ScoringTimes* times = nullptr);

}  // namespace lodmatch
