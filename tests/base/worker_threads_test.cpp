#include "base/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "base/failure.h"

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

}  // namespace
}  // namespace lodmatch
