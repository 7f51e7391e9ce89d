// Property alignment: which source predicates carry values comparable with which target
// predicates, judged by the overlap of their value lists.
#pragma once

#include "alignment/alignment_file.h"
#include "base/system_parameters.h"
#include "repository/data_source.h"

namespace lodmatch {

// Pairs predicates kind by kind (0 to 4) and returns the kept entries, kind-0 entries first,
// with their shared token lists. Prints "<source name>\t<target name>" for each kept entry to
// the console and the run log. Uses alpha, kcover, kover and minOverlap of `parameters`.
// REQUIRES: the token dictionary is built from both repositories.
Alignment alignProperties(DataSource& source, DataSource& target,
                          const SystemParameters& parameters);

}  // namespace lodmatch
