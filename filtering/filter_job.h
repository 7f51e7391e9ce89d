// The "filter" job: links from the score file (score) under the threshold and filtering ratio
// of a configuration (config), written to <output><name>.result.
#pragma once

#include "base/rank_exchange.h"
#include "base/system_parameters.h"

namespace lodmatch {

// Prints "\nThreshold=<threshold>" to the console; topk > 0 selects the top-k filter, 0 the
// ratio filter. A negative topk is a usage error.
// Fails (exit 2) on a negative topk.
void checkFilterSettings(const SystemParameters& parameters);

// Under several ranks (every rank calls it at once), the ranks share the ratio filter's reading
// and rank 0 writes the result; the top-k filter runs on rank 0 alone.
void runFiltering(SystemParameters parameters, const RankExchange& ranks = {});

}  // namespace lodmatch
