// The "ser" job: a detailed score file as a feature matrix and a labelled pair list.
//
//   <output><name>.feature  i64 N, i32 F (floats per row), N rows of F floats: the pair's
//                           weight, then its values (padded with zeros to F)
//   <output><name>.info     N lines "<source id>,<target id>,<1 if labelled, else 0>"
#pragma once

#include "base/system_parameters.h"

namespace lodmatch {

// Reads score (a detailed score file) and label. A record whose value count differs from
// F - 1 prints "ERROR! size does not match, at loop:<i>(<n> vs <F>)" to the console and run
// log and waits for a key when standard input is a terminal. Fails (exit 1) on a missing input,
// a score file without records, or a plain score file.
void runFeatureExport(SystemParameters parameters);

}  // namespace lodmatch
