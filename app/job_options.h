// What each job needs from the command line, checked before the job reads or writes anything,
// so a usage error never leaves half a run behind.
#pragma once

#include "base/command_line.h"
#include "base/system_parameters.h"

namespace lodmatch {

// Fails (exit 2) naming the first required option that is missing and the first setting that
// is out of range for `parameters.job`.
void checkJobOptions(const OptionMap& options, const SystemParameters& parameters);

// The number of split files the split job writes ("repeat", default 1, read as by atoi).
int32_t splitRepeat(const OptionMap& options);

// True for the jobs that write files under <output><name>: they hold that stem's lock.
bool jobWritesOutputs(int32_t job);

}  // namespace lodmatch
