// Sorting candidate-pair keys and removing repeats: the heart of blocking.
#pragma once

#include "driver/large_buffer.h"
#include "evaluation/labels.h"

namespace lodmatch {

using KeyBuffer = LargeVector<PairKey>;

// Sorts ascending as signed 64-bit integers and removes repeated keys. LSD radix sort over
// only the bits that differ between keys: with ids below 2^20 that is four passes of 11 bits.
// `scratch` is grown to the size of `keys` and may be reused across calls.
void sortUniqueKeys(KeyBuffer& keys, KeyBuffer& scratch);

// The same with std::sort; the baseline the benchmark compares against.
void sortUniqueKeysStandard(KeyBuffer& keys, KeyBuffer& scratch);

using KeySorter = void (*)(KeyBuffer& keys, KeyBuffer& scratch);

}  // namespace lodmatch
