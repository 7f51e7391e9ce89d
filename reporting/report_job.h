// The "report" job: one self-contained HTML page of what a run matched, how well, and why.
//
// Reads src= and trg= (sizes, predicate names, the values shown in samples) and whichever of
// align=, block=, score= (plain), result=, label= and model= (the auto job's .model or the
// learn job's .learned text) are given, and writes <output><name>.html: the run, the
// alignment, blocking, the score histogram (true and false pairs stacked with labels, the
// threshold marked), precision, recall and F-measure against the threshold, the model, and
// samples of links with both subjects' values side by side. No script, nothing fetched: the
// plots are inline SVG, and every value from the data is escaped.
#pragma once

#include "base/command_line.h"
#include "base/system_parameters.h"

namespace lodmatch {

void runReport(const OptionMap& options, SystemParameters parameters);

}  // namespace lodmatch
