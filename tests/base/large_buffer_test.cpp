#include "base/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace lodmatch {
namespace {

// Mapped buffers are trimmed to a huge-page boundary: each must still hold every byte asked
// for, and release without touching its neighbours.
TEST(LargeBuffer, MappedBuffersStartOnAHugePageBoundaryAndHoldEveryByte) {
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    for (const std::size_t bytes :
         {std::size_t{100}, hugePage - 1, hugePage, hugePage + 1, 5 * hugePage + 4097}) {
        auto* first = static_cast<unsigned char*>(allocateLarge(bytes));
        auto* second = static_cast<unsigned char*>(allocateLarge(bytes));
        if (bytes >= hugePage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % hugePage, 0u) << bytes;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % hugePage, 0u) << bytes;
        }
        std::memset(first, 0xab, bytes);
        std::memset(second, 0xcd, bytes);
        EXPECT_EQ(first[bytes - 1], 0xab) << bytes;
        releaseLarge(first, bytes);
        EXPECT_EQ(second[0], 0xcd) << bytes;
        EXPECT_EQ(second[bytes - 1], 0xcd) << bytes;
        releaseLarge(second, bytes);
    }
}

}  // namespace
}  // namespace lodmatch
