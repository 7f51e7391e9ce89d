#include "base/spill_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/failure.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// Blocks that spill keep their contents while the watcher gives their pages back again and
// again, and growing containers that spill copy what they hold.
TEST(SpillMemory, ContentsSurviveTrims) {
    testing::TemporaryDirectory directory;
    constexpr std::size_t blockBytes = 64 << 10;
    std::vector<char*> blocks;
    SpillVector<int64_t> grown;
    {
        // A budget far below what the process holds: every large block spills, and the watcher
        // trims every few milliseconds.
        const SpillScope scope(directory.path(), 4096);
        for (int b = 0; b < 64; ++b) {
            blocks.push_back(static_cast<char*>(spillAllocate(blockBytes)));
            std::memset(blocks.back(), b, blockBytes);
        }
        for (int64_t i = 0; i < 300000; ++i) grown.push_back(i * 7);
        for (int wait = 0; wait < 400 && scope.counters().trims < 3; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(scope.counters().trims, 3);
        EXPECT_GE(scope.counters().blocksSpilled, 64);
    }
    // The scope is closed; its blocks stay readable until freed.
    for (int b = 0; b < 64; ++b) {
        const char* block = blocks[static_cast<std::size_t>(b)];
        EXPECT_TRUE(block[0] == b && block[blockBytes / 2] == b && block[blockBytes - 1] == b);
        spillFree(blocks[static_cast<std::size_t>(b)], blockBytes);
    }
    for (int64_t i = 0; i < 300000; i += 997) ASSERT_EQ(grown[static_cast<std::size_t>(i)], i * 7);
    // The file is unlinked from the start: the directory never shows it.
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

TEST(SpillMemory, SmallBlocksAndRoomyBudgetsStayOnTheHeap) {
    testing::TemporaryDirectory directory;
    const SpillScope scope(directory.path(), int64_t{1} << 40);
    SpillVector<int32_t> values(1 << 20, 1);
    void* small = spillAllocate(100);
    spillFree(small, 100);
    EXPECT_EQ(scope.counters().blocksSpilled, 0);
}

TEST(SpillMemory, MissingDirectoryIsAClearFailure) {
    try {
        const SpillScope scope("/nonexistent/lodmatch-spill", 4096);
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("temp: /nonexistent/lodmatch-spill"),
                  std::string::npos)
            << failure.what();
    }
}

}  // namespace
}  // namespace lodmatch
