// Folds for cross-validation over labelled source subjects: each labelled source falls in
// exactly one fold, chosen by a seeded shuffle, so a run repeats with the same seed and a
// source's candidates never train and test the same model.
#pragma once

#include <cstdint>
#include <vector>

#include "base/hash_map.h"
#include "labels/labels.h"

namespace lodmatch {

// The fold (0 .. folds-1) of every source that has at least one label. Fold sizes differ by at
// most one. REQUIRES: folds >= 1.
HashMap<int32_t, int32_t> assignFolds(const LabelSet& labels, int32_t folds, uint64_t seed);

}  // namespace lodmatch
