// The "split" job: divides the labelled and unlabelled source subjects into training,
// validation and test parts and writes `repeat` split files.
#pragma once

#include "base/system_parameters.h"

namespace lodmatch {

// File name of split number r: "%s_%02d_%.02f_%.02f_%03d" from name, folds, training,
// validation and r (e.g. "unnamed_-1_0.80_0.20_000").
std::string splitFileName(const SystemParameters& parameters, int32_t r);

// Reads the source header (src) and the labels (label), then writes split files r = repeat-1
// down to 0 into the output directory. Usage errors (exit 2): folds of 0 or below -1, a
// negative repeat, or in fold mode a repeat above folds.
// Fails (exit 2) when the fold count or the repeat count is meaningless.
void checkSplitSettings(const SystemParameters& parameters, int32_t repeat);

void runSplit(SystemParameters parameters, int32_t repeat);

}  // namespace lodmatch
