// The "default" job: align, block, default configuration, match and filter in one run, each
// stage reading the file the previous one wrote into the output directory.
#pragma once

#include "base/system_parameters.h"

namespace lodmatch {

// With P = output + name: runs alignment unless P.align exists, blocking unless P.block exists,
// always the default configuration (P.config.default), scoring unless P.score exists, and
// always filtering (P.result). Every stage's file is written under a temporary name and renamed
// when complete, so an existing file is always a finished one.
void runDefaultPipeline(SystemParameters parameters);

}  // namespace lodmatch
