// An order for comparing candidate pairs that keeps one side's records in cache.
//
// Candidates are sorted by target, so they reach sources at random, and at a million subjects
// each source's record would come from main memory. Taken tile by tile (the pairs of one range
// of sources, still by target within it), the records of one tile stay in the processor's last
// cache while its pairs are compared.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/pair_key.h"

namespace lodmatch {

// Sources per tile: their prepared records take a few megabytes.
constexpr int32_t sourcesPerTile = 1 << 16;

// The indices of `pairs` by tile of `tileSources` sources, in their given order within a tile.
// Empty when the sources make one tile, or the pairs are too many to number in 32 bits: then
// the pairs are best taken in their own order.
std::vector<uint32_t> tiledOrder(std::span<const PairKey> pairs,
                                 int32_t tileSources = sourcesPerTile);

}  // namespace lodmatch
