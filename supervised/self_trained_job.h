// job=auto with self-training: the auto job's model, then trees trained on its confident
// decisions (see self_training.h) choose the links. Writes the auto job's files; `.score` holds
// the trees' probabilities and `.model` adds a line on what they were trained on.
#pragma once

#include "base/command_line.h"
#include "base/rank_exchange.h"
#include "base/system_parameters.h"

namespace lodmatch {

// refine=trees: the trees choose the links whatever the model.
void runSelfTrainedAuto(const OptionMap& options, SystemParameters parameters);

// refine=auto (the default): the plain auto job, unless the model is unsure of many pairs
// (unsureShare): then rank 0 reads every candidate's comparison values again and the trees
// choose the links. Under several ranks every rank calls it.
void runAutoRefinedWhenUnsure(const OptionMap& options, SystemParameters parameters,
                              const RankExchange& ranks);

}  // namespace lodmatch
