// The "collect" job: one line of figures about one file of an earlier stage, on the console and
// in the run log. The first mode whose options are given runs:
//   1 block label split fold   <block>,<pairs>,<labels>,<labelled pairs>  (labels of the parts)
//   2 block label              the same with every label
//   3 config                   <config>,<kind name>,<function name of each feature>
//   4 result label             <result>,<labels>,<links>,<correct>,<recall>,<precision>,<F>
//                              (with split and fold too, only the labels of the named parts)
//   5 align                    <align>,<kind-0 entries>
//   6 detail                   <detail>,<lines>
#pragma once

#include "base/command_line.h"

namespace lodmatch {

void runCollect(OptionMap options);

}  // namespace lodmatch
