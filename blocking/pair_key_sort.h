// Sorting candidate-pair keys and removing repeats: the heart of blocking.
#pragma once

#include <cstddef>
#include <vector>

#include "base/large_buffer.h"
#include "base/pair_key.h"

namespace lodmatch {

using KeyBuffer = LargeVector<PairKey>;

// Sorts ascending as signed 64-bit integers and removes repeated keys. Radix sort over only the
// bits that differ between keys, 11 at a time: in place by the highest digit, then each bucket
// by the lower digits. `scratch` grows to the largest bucket (about 1/2048 of the keys for
// evenly spread keys) and may be reused across calls.
void sortUniqueKeys(KeyBuffer& keys, KeyBuffer& scratch);

// The keys already gathered into buckets, bucket b at [starts[b], starts[b + 1]) with every key
// of a bucket below every key of the next: sorts each bucket as sortUniqueKeys sorts the keys
// below its highest digit, and moves what is left once repeats are removed to the front, in
// order; the buffer ends after it. `scratch` grows to the largest bucket.
void sortUniqueBuckets(KeyBuffer& keys, const std::vector<std::size_t>& starts, KeyBuffer& scratch);

// The same with std::sort; the baseline the benchmark compares against.
void sortUniqueKeysStandard(KeyBuffer& keys, KeyBuffer& scratch);

using KeySorter = void (*)(KeyBuffer& keys, KeyBuffer& scratch);

}  // namespace lodmatch
