/*
 * Pins down how labelled pairs are packed into 64-bit keys, read from tab-separated text and
 * narrowed to chosen sources. The first test fixes the key layout by arithmetic, and the later
 * ones build their expected sets with makePairKey. Reading tests write text into a temporary
 * folder and capture stderr, because a skipped header produces a note there, while damage raises
 * Failure.
 */
#include "labels/labels.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

TEST(PairKey, PacksTargetHighSourceLow) {
    // 3 * 2^32 + 7 = 12884901895. The constant is 64 bits wide before the shift, since shifting a
    // 32-bit int by 32 is undefined.
    EXPECT_EQ(makePairKey(7, 3), (int64_t{3} << 32) + 7);
    EXPECT_EQ(pairSource(makePairKey(7, 3)), 7);
    EXPECT_EQ(pairTarget(makePairKey(7, 3)), 3);
    EXPECT_LT(makePairKey(7, 1), makePairKey(2, 3));  // by target first
}

TEST(LabelFile, ParsesLinesAsDocumented) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("labels.tsv");
    testing::writeText(path,
                       "source\ttarget\n"  // a header: skipped
                       "12\t34\r\n"        // carriage return is harmless
                       "1\t2\textra\n"     // further columns ignored
                       "5\t\t6\n"          // consecutive tabs are one separator
                       "\n"
                       "1\t2\n"  // repeated pair counts once
                       "2147483647\t0\n"
                       "9\t10");  // last line without newline
    ::testing::internal::CaptureStderr();
    const LabelSet labels = readLabelFile(path);
    // The whole text is compared, so the empty line and the repeated pair must not add notes of
    // their own.
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(),
        "note: " + path + ": line 1 does not start with two subject ids; skipped as a header\n");
    // Six label lines give five keys because (1, 2) occurs twice; 2147483647 is the largest id
    // that fits.
    const LabelSet expected = {makePairKey(12, 34), makePairKey(1, 2), makePairKey(5, 6),
                               makePairKey(2147483647, 0), makePairKey(9, 10)};
    EXPECT_EQ(labels, expected);
    EXPECT_THROW(readLabelFile(directory.file("missing")), Failure);
    EXPECT_THROW(readLabelFile(directory.path()), Failure);
}

// A damaged line after the first is an error naming its line, never the pair (0, 0).
TEST(LabelFile, DamagedLinesAreErrors) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("labels.tsv");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1\t2\nonly-one-field\n", "line 2"},
        {"1\t2\n 8x\t0\n", "line 2"},
        {"1\t2\n8\t-0\n", "line 2"},
        {"1\t2\n\n3\t2147483648\n", "line 3"},
        {"1\t2\n3\n", "line 2"},
        {"a\tb\nc\td\n", "line 2"},  // one header at most
    };
    for (const auto& [text, where] : cases) {
        testing::writeText(path, text);
        try {
            ::testing::internal::CaptureStderr();
            readLabelFile(path);
            ::testing::internal::GetCapturedStderr();
            // Reached only when no Failure was thrown. The capture is ended on both paths, as
            // GoogleTest allows one stderr capture at a time.
            ADD_FAILURE() << text;
        } catch (const Failure& failure) {
            ::testing::internal::GetCapturedStderr();
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test.
            EXPECT_EQ(std::string(failure.what()).rfind(path + ": " + where + ":", 0), 0u)
                << failure.what();
        }
    }
}

TEST(LabelFile, LongLinesAreRead) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("labels.tsv");
    // The long third column must be consumed as part of its own line, or its tail would be read as
    // a damaged second line.
    testing::writeText(path, "1\t2\t" + std::string(5000, 'x') + "\n3\t4\n");
    EXPECT_EQ(readLabelFile(path).size(), 2u);
}

TEST(RestrictLabels, KeepsLabelsOfTheGivenSources) {
    const LabelSet labels = {makePairKey(1, 10), makePairKey(2, 20), makePairKey(1, 30)};
    // Both labels of source 1 stay although their targets differ. An empty source set keeps
    // nothing, and the input set is left unchanged.
    EXPECT_EQ(restrictLabels(labels, {1}), (LabelSet{makePairKey(1, 10), makePairKey(1, 30)}));
    EXPECT_TRUE(restrictLabels(labels, {}).empty());
    EXPECT_EQ(labels.size(), 3u);
}

}  // namespace
}  // namespace lodmatch
