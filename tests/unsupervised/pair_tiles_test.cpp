#include "unsupervised/pair_tiles.h"

#include <gtest/gtest.h>

namespace lodmatch {
namespace {

TEST(TiledOrderTest, GroupsPairsByTileOfSourcesKeepingTheirOrder) {
    // Pairs by target, sources of tiles 0 to 2 (tiles of 4 sources) in no order.
    const std::vector<PairKey> pairs = {makePairKey(9, 0), makePairKey(1, 0),  makePairKey(4, 1),
                                        makePairKey(0, 1), makePairKey(11, 2), makePairKey(3, 2),
                                        makePairKey(8, 3)};
    EXPECT_EQ(tiledOrder(pairs, 4), (std::vector<uint32_t>{1, 3, 5, 2, 0, 4, 6}));
}

TEST(TiledOrderTest, OneTileKeepsThePairsAsTheyAre) {
    EXPECT_TRUE(tiledOrder(std::vector<PairKey>{makePairKey(3, 0), makePairKey(0, 1)}, 4).empty());
    EXPECT_TRUE(tiledOrder(std::vector<PairKey>{}, 4).empty());
}

}  // namespace
}  // namespace lodmatch
