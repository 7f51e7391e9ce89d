/*
 * Covers the packed pair key and the label files and sets made of such keys. Files are parsed
 * leniently, with malformed lines skipped, whereas a path that cannot be read throws. Restricting
 * a set by source builds on the packing, since the source is taken back out of the key.
 */
#include "evaluation/labels.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

TEST(PairKey, PacksTargetHighSourceLow) {
    // The target must be widened to 64 bits before the shift; 3 becomes 12884901888, and adding 7
    // gives 12884901895.
    EXPECT_EQ(makePairKey(7, 3), (int64_t{3} << 32) + 7);
    EXPECT_EQ(pairSource(makePairKey(7, 3)), 7);
    EXPECT_EQ(pairTarget(makePairKey(7, 3)), 3);
    EXPECT_LT(makePairKey(7, 1), makePairKey(2, 3));  // by target first
}

TEST(LabelFile, ParsesLinesAsDocumented) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("labels.tsv");
    testing::writeText(path,
                       "12\t34\r\n"        // carriage return is harmless
                       "1\t2\textra\n"     // further columns ignored
                       "5\t\t6\n"          // consecutive tabs are one separator
                       "only-one-field\n"  // skipped
                       "\n"
                       "1\t2\n"            // repeated pair counts once
                       " 8x\t-0\n"         // atoi: 8 and 0
                       "9\t10");           // last line without newline
    // Eight lines leave five keys: one has a single field, one is empty, and one repeats a pair.
    const LabelSet labels = readLabelFile(path);
    const LabelSet expected = {makePairKey(12, 34), makePairKey(1, 2), makePairKey(5, 6),
                               makePairKey(8, 0), makePairKey(9, 10)};
    EXPECT_EQ(labels, expected);
    EXPECT_THROW(readLabelFile(directory.file("missing")), Failure);
    // A directory is its own case, since on Linux it can be opened for reading and fails only at
    // the read.
    EXPECT_THROW(readLabelFile(directory.path()), Failure);
}

TEST(LabelFile, LongLinesAreRead) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("labels.tsv");
    // The line is over 5000 characters long and must count as one; its tail must not turn up as a
    // further line.
    testing::writeText(path, "1\t2\t" + std::string(5000, 'x') + "\n3\t4\n");
    EXPECT_EQ(readLabelFile(path).size(), 2u);
}

TEST(RestrictLabels, KeepsLabelsOfTheGivenSources) {
    const LabelSet labels = {makePairKey(1, 10), makePairKey(2, 20), makePairKey(1, 30)};
    EXPECT_EQ(restrictLabels(labels, {1}), (LabelSet{makePairKey(1, 10), makePairKey(1, 30)}));
    // An empty source list means no labels, not an unrestricted set.
    EXPECT_TRUE(restrictLabels(labels, {}).empty());
    // The restriction returns a new set and leaves its input as it was.
    EXPECT_EQ(labels.size(), 3u);
}

}  // namespace
}  // namespace lodmatch
