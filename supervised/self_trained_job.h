// job=auto refine=trees: the auto job's model, then trees trained on its confident decisions
// (see self_training.h) choose the links. Writes the auto job's files; `.score` holds the
// trees' probabilities and `.model` adds a line on what they were trained on.
#pragma once

#include "base/command_line.h"
#include "base/system_parameters.h"

namespace lodmatch {

void runSelfTrainedAuto(const OptionMap& options, SystemParameters parameters);

}  // namespace lodmatch
