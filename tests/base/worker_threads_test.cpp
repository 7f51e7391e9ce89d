#include "base/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/parallel_sort.h"

namespace lodmatch {
namespace {

TEST(RunOnThreads, RunsEveryIndexAndPassesTheFirstFailureOn) {
    for (int32_t count : {1, 2, 7}) {
        std::atomic<int32_t> sum = 0;
        runOnThreads(count, [&](int32_t i) { sum += i + 1; });
        EXPECT_EQ(sum, count * (count + 1) / 2);
    }
    // Workers that throw: every thread is still joined and the lowest index's error surfaces.
    try {
        runOnThreads(4, [](int32_t i) {
            if (i >= 2) throw std::runtime_error("worker " + std::to_string(i));
        });
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "worker 2");
    }
    EXPECT_THROW(runOnThreads(3, [](int32_t) { failData("", "x", "bad"); }), Failure);
}

// Shares cover the items once, in order, one a thread, never below the grain (one share for a
// small count, and for none).
TEST(RunOverShares, CoversEveryItemInContiguousShares) {
    struct Case {
        std::size_t count;
        int32_t threads;
        std::size_t grain;
        int32_t shares;
    };
    for (const Case& c : {Case{10, 4, 1, 4}, Case{10, 4, 4, 2}, Case{3, 8, 1, 3}, Case{0, 2, 1, 1},
                          Case{100, 1, 1, 1}, Case{5, 0, 1, 1}}) {
        std::vector<std::pair<std::size_t, std::size_t>> ranges(
            static_cast<std::size_t>(std::max(c.threads, 1)));
        std::atomic<int32_t> shares = 0;
        runOverShares(
            c.count, c.threads,
            [&](std::size_t begin, std::size_t end, int32_t share) {
                ranges[static_cast<std::size_t>(share)] = {begin, end};
                ++shares;
            },
            c.grain);
        EXPECT_EQ(shares, c.shares) << c.count << " " << c.threads;
        std::size_t next = 0;
        for (int32_t i = 0; i < shares; ++i) {
            EXPECT_EQ(ranges[static_cast<std::size_t>(i)].first, next);
            next = ranges[static_cast<std::size_t>(i)].second;
        }
        EXPECT_EQ(next, c.count);
    }
}

// Pieces cover every item exactly once, each at most `piece` long when threads share them, on
// threads named within the count asked for, whatever the count (none, fewer than a piece, not a
// multiple of it); one thread takes the whole range at once.
TEST(RunInPieces, CoversEveryItemOnceOnTheThreadsAsked) {
    struct Case {
        std::size_t count;
        int32_t threads;
        std::size_t piece;
    };
    for (const Case& c : {Case{0, 2, 4}, Case{3, 2, 4}, Case{1000, 2, 7}, Case{1000, 3, 1},
                          Case{64, 1, 8}, Case{10, 2, 0}}) {
        std::vector<std::atomic<int32_t>> covered(c.count);
        std::atomic<bool> withinBounds = true;
        runInPieces(c.count, c.threads, c.piece,
                    [&](std::size_t begin, std::size_t end, int32_t thread) {
                        const std::size_t longest =
                            c.threads <= 1 ? c.count : std::max<std::size_t>(c.piece, 1);
                        if (end <= begin || end - begin > longest || thread < 0 ||
                            thread >= std::max(c.threads, 1))
                            withinBounds = false;
                        for (std::size_t i = begin; i < end; ++i) ++covered[i];
                    });
        EXPECT_TRUE(withinBounds) << c.count << " " << c.threads;
        EXPECT_TRUE(std::all_of(covered.begin(), covered.end(),
                                [](const std::atomic<int32_t>& n) { return n == 1; }))
            << c.count << " " << c.threads;
    }
}

// Chunks sorted apart and merged in rounds give std::sort's order, for chunk counts that are
// and are not reached (too few items a chunk: 16 chunks take over a million) and sizes that
// do not divide evenly.
TEST(SortOnThreads, GivesTheOrderOfOneSort) {
    std::mt19937 random(11);
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{1100001}}) {
        std::vector<uint64_t> items(size);
        for (uint64_t& item : items) item = random() % 5000;  // repeats, told apart below
        for (std::size_t i = 0; i < items.size(); ++i) items[i] = items[i] << 32 | i;
        std::vector<uint64_t> sorted = items;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        for (const int32_t threads : {1, 2, 3, 16}) {
            std::vector<uint64_t> mine = items;
            sortOnThreads(mine, std::greater<>(), threads);
            EXPECT_EQ(mine, sorted) << size << " items, " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace lodmatch
