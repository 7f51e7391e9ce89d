// The "filter" job: links from the score file (score) under the threshold and filtering ratio
// of a configuration (config), written to <output><name>.result.
#pragma once

#include "base/system_parameters.h"

namespace lodmatch {

// Prints "\nThreshold=<threshold>" to the console; topk > 0 selects the top-k filter, 0 the
// ratio filter. A negative topk is a usage error.
// Fails (exit 2) on a negative topk.
void checkFilterSettings(const SystemParameters& parameters);

void runFiltering(SystemParameters parameters);

}  // namespace lodmatch
