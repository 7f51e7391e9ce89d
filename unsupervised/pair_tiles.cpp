#include "unsupervised/pair_tiles.h"

#include <algorithm>

namespace lodmatch {

std::vector<uint32_t> tiledOrder(std::span<const PairKey> pairs, int32_t tileSources) {
    if (pairs.size() > UINT32_MAX) return {};
    const auto tileOf = [&](PairKey pair) {
        return static_cast<std::size_t>(pairSource(pair) / tileSources);
    };
    std::size_t tiles = 0;
    for (PairKey pair : pairs) tiles = std::max(tiles, tileOf(pair) + 1);
    if (tiles <= 1) return {};
    // A counting sort by tile, stable, so that each tile keeps the pairs' order.
    std::vector<std::size_t> next(tiles + 1, 0);
    for (PairKey pair : pairs) ++next[tileOf(pair) + 1];
    for (std::size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
    std::vector<uint32_t> order(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        order[next[tileOf(pairs[i])]++] = static_cast<uint32_t>(i);
    return order;
}

}  // namespace lodmatch
