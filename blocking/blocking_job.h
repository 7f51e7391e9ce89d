// The "block" job: candidate pairs of the aligned kind-0 predicates into <output><name>.block.
#pragma once

#include "base/shard.h"
#include "base/system_parameters.h"
#include "labels/data_split.h"

namespace lodmatch {

// Reads the alignment (align), opens src and trg with the token index selected by ktok, writes
// the block file and prints "Blocking,<name>,<pairs>,<seconds>" to the console and run log.
// With a shard, only the pairs of its share of the target ids: the shares' files concatenated
// in order are the whole block file.
void runBlocking(SystemParameters parameters, const Shard& shard = {});

// The same for the source ids of the parts of the split file (split) that `mask` selects; the
// line goes to the run log only.
void runBlockingForFolds(SystemParameters parameters, PartMask mask);

}  // namespace lodmatch
