/*
 * Checks how a total is cut into half-open ranges, one per share, and how a text such as 2/3
 * becomes a share. The text counts shares from 1, the stored index from 0.
 */
#include "base/shard.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace lodmatch {
namespace {

// The shares of 1..K, in order, cover [0, total) exactly once, whatever divides what.
TEST(Shard, SharesCoverTheWholeInOrderWithoutOverlap) {
    for (int64_t total : {0, 1, 2, 7, 1000, 1001}) {
        for (int32_t count : {1, 2, 3, 4, 7}) {
            int64_t next = 0;
            for (int32_t index = 0; index < count; ++index) {
                const IdRange range = Shard{index, count}.share(total);
                EXPECT_EQ(range.begin, next) << total << " " << index << "/" << count;
                EXPECT_LE(range.begin, range.end);
                // For 7 items in 3 shares the limit is 7 / 3 + 1 = 3. With more shares than items,
                // some ranges are empty.
                EXPECT_LE(range.size(), total / count + 1);
                next = range.end;
            }
            EXPECT_EQ(next, total);
        }
    }
}

TEST(Shard, ParsesOneBasedShareOfCountAndRejectsTheRest) {
    const Shard shard = parseShard("shard", "2/3");
    EXPECT_EQ(shard.index, 1);
    EXPECT_EQ(shard.count, 3);
    EXPECT_EQ(partName("run", shard), "run-part2of3");
    // 1/5000 is well formed but refused, so the count has an upper limit.
    for (const char* bad :
         {"", "3", "0/3", "4/3", "1/0", "-1/3", "1/3x", "1/5000", "a/b", "1//3"}) {
        try {
            parseShard("shard", bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.exitCode(), exitUsageError) << bad;
        }
    }
}

}  // namespace
}  // namespace lodmatch
