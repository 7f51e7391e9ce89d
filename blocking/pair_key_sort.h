// Sorting candidate-pair keys and removing repeats: the heart of blocking.
#pragma once

#include <vector>

#include "evaluation/labels.h"

namespace lodmatch {

// Sorts ascending as signed 64-bit integers and removes repeated keys, by LSD radix sort over
// the bytes that differ between keys (bytes that are equal in every key cost no pass).
// Needs a scratch array as large as `keys`.
void sortUniqueKeys(std::vector<PairKey>& keys);

// The same with std::sort; the baseline the benchmark compares against.
void sortUniqueKeysStandard(std::vector<PairKey>& keys);

using KeySorter = void (*)(std::vector<PairKey>& keys);

}  // namespace lodmatch
