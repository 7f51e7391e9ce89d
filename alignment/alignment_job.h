// The "align" job.
#pragma once

#include "base/system_parameters.h"

namespace lodmatch {

// Aligns src with trg, writes <output><name>.align and prints "Alignment,<name>,<seconds>".
void runAlignment(SystemParameters parameters);

}  // namespace lodmatch
