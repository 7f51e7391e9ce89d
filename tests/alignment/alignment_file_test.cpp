/*
 * Writes alignments to a temporary folder and reads them back, checking the text the reader
 * prints, the bytes on disk and the refusal of damaged files. The layout these tests rest on is a
 * count and 20-byte entries, then a count and the token lists.
 */
#include "alignment/alignment_file.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "tests/support/capture_output.h"
#include "tests/support/corruption_sweep.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// Returns what the reader printed; the alignment itself comes back through `into`, which a
// throwing read leaves unassigned.
std::string readQuietly(const std::string& path, Alignment& into) {
    return testing::capturedOutput([&] { into = readAlignmentFile(path); });
}

TEST(AlignmentFile, RoundTripPrintsTokenTotal) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("a.align");
    // Three lists for four entries, as the entry of kind 3 has none; their 2 + 1 + 4 tokens make
    // the printed 7.
    const Alignment written{
        {{0, 1, 0, 0, 0.75f}, {2, 3, 0, 1, 0.1f}, {4, 4, 0, 0, 1.0f}, {5, 6, 3, 0, 2.0f}},
        {{1, 2}, {7}, {3, 3, 4, 5}}};
    writeAlignmentFile(path, written);
    Alignment read;
    EXPECT_EQ(readQuietly(path, read), "7\n");
    EXPECT_EQ(read.entries, written.entries);
    EXPECT_EQ(read.tokenLists, written.tokenLists);
    EXPECT_EQ(readAlignmentEntries(path), written.entries);
}

TEST(AlignmentFile, EmptyAlignmentIsTwoZeroCounts) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("a.align");
    writeAlignmentFile(path, {});
    EXPECT_EQ(fileSize(path), 8);
    Alignment read;
    EXPECT_EQ(readQuietly(path, read), "0\n");
    EXPECT_TRUE(read.entries.empty() && read.tokenLists.empty());
}

TEST(AlignmentFile, DamagedFilesFail) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("a.align");
    writeAlignmentFile(path, {{{0, 1, 0, 0, 0.5f}}, {{1, 2, 3}}});
    const ByteBuffer good = *readWholeFile(path);
    Alignment read;
    testing::expectEveryTruncationFails(path, good,
                                        [&](const std::string& p) { readQuietly(p, read); });
    // Two token lists for one entry.
    ByteBuffer extra;
    appendI32(extra, 1);
    // Skips the old 4-byte entry count and copies the single entry.
    appendBytes(extra, good.data() + 4, 20);
    appendI32(extra, 2);
    appendI32(extra, 0);
    appendI32(extra, 0);
    testing::writeBytes(path, extra);
    EXPECT_THROW(readQuietly(path, read), Failure);
    EXPECT_THROW(readAlignmentEntries(directory.file("missing")), Failure);
}

}  // namespace
}  // namespace lodmatch
