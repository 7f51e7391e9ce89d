#include "blocking/pair_key_sort.h"

#include <gtest/gtest.h>

#include <random>

namespace lodmatch {
namespace {

TEST(SortUniqueKeys, MatchesStandardSortOnRandomKeys) {
    std::mt19937_64 generator(42);
    for (std::size_t size : {0u, 1u, 100u, 5000u, 100000u, 1000000u}) {
        for (int range : {4, 1 << 20, 1 << 30}) {
            std::uniform_int_distribution<int32_t> id(-range / 4, range);
            KeyBuffer keys(size);
            for (PairKey& key : keys) key = makePairKey(id(generator), id(generator));
            KeyBuffer expected = keys;
            KeyBuffer scratch;
            sortUniqueKeysStandard(expected, scratch);
            sortUniqueKeys(keys, scratch);
            EXPECT_EQ(keys, expected) << size << " " << range;
            EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) ==
                        keys.end());
        }
    }
}

}  // namespace
}  // namespace lodmatch
