/*
 * Holds sortUniqueKeys and sortUniqueBuckets to the result of sortUniqueKeysStandard on random
 * keys. They sort the buffer in place and drop repeats, with a second buffer as working space. The
 * generators have fixed seeds, so a failing case comes back on the next run.
 */
#include "blocking/pair_key_sort.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

namespace lodmatch {
namespace {

TEST(SortUniqueKeys, MatchesStandardSortOnRandomKeys) {
    std::mt19937_64 generator(42);
    for (std::size_t size : {0u, 1u, 100u, 5000u, 100000u, 1000000u}) {
        for (int range : {4, 1 << 20, 1 << 30}) {
            // Ids reach below zero to cover the sign in both halves of a key. Range 4 gives ids -1
            // to 4, at most 36 different keys, so large buffers are nearly all repeats.
            std::uniform_int_distribution<int32_t> id(-range / 4, range);
            KeyBuffer keys(size);
            for (PairKey& key : keys) key = makePairKey(id(generator), id(generator));
            KeyBuffer expected = keys;
            KeyBuffer scratch;
            sortUniqueKeysStandard(expected, scratch);
            sortUniqueKeys(keys, scratch);
            EXPECT_EQ(keys, expected) << size << " " << range;
            // Searching for a neighbour that is greater or equal finds any repeat or descent,
            // which checks strict order without relying on the reference sorter.
            EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) ==
                        keys.end());
        }
    }
}

// Keys gathered by target range, each range unsorted and with repeats: sorting the buckets
// gives what sorting the whole gives, for empty, small and large buckets alike.
TEST(SortUniqueBuckets, MatchesSortingTheWhole) {
    std::mt19937_64 generator(7);
    for (std::size_t size : {0u, 50u, 20000u, 300000u}) {
        for (int32_t targets : {1, 3000, 1 << 20}) {
            std::uniform_int_distribution<int32_t> target(0, targets - 1);
            std::uniform_int_distribution<int32_t> source(0, 5000);
            // Keeps the top four bits of the target as bucket number. For 3000 targets the width
            // is 12 and the shift 8, so 2999 lands in bucket 11 and buckets 12 to 15 stay empty;
            // for one target the shift is clamped to 0.
            const int shift = std::max(
                static_cast<int>(std::bit_width(static_cast<uint32_t>(targets - 1))) - 4, 0);
            std::vector<std::vector<PairKey>> buckets(16);
            KeyBuffer expected;
            for (std::size_t i = 0; i < size; ++i) {
                const int32_t t = target(generator);
                const PairKey key = makePairKey(source(generator), t);
                // Every third key goes in twice. The bucket depends on the target alone, so both
                // copies share one and can be dropped there.
                for (int copy = 0; copy < (i % 3 == 0 ? 2 : 1); ++copy) {
                    buckets[static_cast<std::size_t>(t >> shift)].push_back(key);
                    expected.push_back(key);
                }
            }
            KeyBuffer keys;
            // Bucket b spans starts[b] to starts[b + 1], which takes 17 bounds for 16 buckets; an
            // empty bucket repeats its bound.
            std::vector<std::size_t> starts{0};
            for (const std::vector<PairKey>& bucket : buckets) {
                keys.insert(keys.end(), bucket.begin(), bucket.end());
                starts.push_back(keys.size());
            }
            KeyBuffer scratch;
            sortUniqueKeysStandard(expected, scratch);
            sortUniqueBuckets(keys, starts, scratch);
            EXPECT_EQ(keys, expected) << size << " " << targets;
        }
    }
}

}  // namespace
}  // namespace lodmatch
