// The damaged-file sweep every reader's test uses: a valid file written by the project's own
// writer, cut at every length and with chosen fields overwritten, must each time give a clean
// Failure (run under the sanitizers, a read past the end fails loudly too).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/binary_io.h"
#include "base/failure.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch::testing {

// Writes every proper prefix of `good` to `path` and expects read(path) to throw a Failure.
template <typename Read>
void expectEveryTruncationFails(const std::string& path, const ByteBuffer& good, Read read) {
    for (std::size_t size = 0; size < good.size(); ++size) {
        writeBytes(path,
                   ByteBuffer(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_THROW(read(path), Failure) << path << " cut to " << size << " bytes";
    }
}

// Writes `good` with the i32 (or, for 8-byte values, i64) at `offset` replaced by `value` and
// expects read(path) to throw a Failure.
template <typename Value, typename Read>
void expectCorruptionFails(const std::string& path, const ByteBuffer& good, std::size_t offset,
                           Value value, Read read, const std::string& label) {
    ByteBuffer damaged = good;
    ASSERT_LE(offset + sizeof(Value), damaged.size()) << label;
    std::memcpy(damaged.data() + offset, &value, sizeof(Value));
    writeBytes(path, damaged);
    EXPECT_THROW(read(path), Failure) << label;
}

}  // namespace lodmatch::testing
