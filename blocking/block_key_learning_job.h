// The "clink" job: blocking-key learning.
#pragma once

#include "base/system_parameters.h"

namespace lodmatch {

// Learns which aligned predicates to keep as blocking keys and writes them to
// <output><name>.align.block; does nothing when that file exists. Fails (exit 1) with more
// than 63 candidate keys.
void runBlockKeyLearning(SystemParameters parameters);

}  // namespace lodmatch
