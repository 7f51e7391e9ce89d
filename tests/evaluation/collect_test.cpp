/*
 * Runs the collect job on small files and compares the comma-separated line it prints for each
 * kind of input. The options given choose the mode: a result or block file against labels, a
 * configuration, an alignment or a detail file. The fixture's collect helper captures standard
 * output and keeps its last line, while tests that care about the rest of the output capture it
 * themselves.
 */
#include <gtest/gtest.h>

#include "alignment/alignment_file.h"
#include "blocking/block_file.h"
#include "evaluation/collect_job.h"
#include "evaluation/evaluate.h"
#include "labels/data_split.h"
#include "matching/configuration_file.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

struct CollectTest : ::testing::Test {
    testing::TemporaryDirectory directory;

    // The printed line, without the progress display.
    std::string collect(OptionMap options) {
        ::testing::internal::CaptureStdout();
        runCollect(std::move(options));
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Starting at size - 2 steps over the final newline, so the search finds the one before
        // the last line. For "abc\nx,1\n", eight characters long, it starts at 6, finds 3 and
        // returns "x,1\n".
        const std::size_t last = out.rfind('\n', out.size() - 2);
        return last == std::string::npos ? out : out.substr(last + 1);
    }
};

TEST_F(CollectTest, ResultAgainstLabels) {
    // One of the two links is labelled and the only label is found: recall 1/1, precision 1/2, and
    // their harmonic mean 0.666667. The blank last line is no link.
    testing::writeText(directory.file("r.result"), "12\t3407\t0.875\n13\t50\t0.5\n\n");
    testing::writeText(directory.file("labels"), "12\t3407\n");
    EXPECT_EQ(
        collect({{"result", directory.file("r.result")}, {"label", directory.file("labels")}}),
        directory.file("r.result") + ",1,2,1,1.000000,0.500000,0.666667\n");

    // With split and fold, only the labels of the named parts count.
    testing::writeText(directory.file("labels"), "12\t3407\n99\t1\n");
    // The test part keeps source 12 and leaves out the label of source 99, which would otherwise
    // halve the recall. Both links still count as selected, though source 13 is in no part.
    DataSplit split;
    split.test = {12};
    split.training = {99};
    writeSplitFile(split, directory.file("split"));
    EXPECT_EQ(collect({{"result", directory.file("r.result")},
                       {"label", directory.file("labels")},
                       {"split", directory.file("split")},
                       {"fold", "test"}}),
              directory.file("r.result") + ",1,2,1,1.000000,0.500000,0.666667\n");
}

TEST_F(CollectTest, BlockFilesCountLabelledAndUnorderedPairs) {
    const std::string block = directory.file("b.block");
    // The labelled key 9 occurs twice and counts twice as correct. Going through the file, 9 after
    // 9 and 3 after 9 do not rise, which makes two unordered entries: a repeat counts as one.
    writeBlockFile(block, std::vector<PairKey>{5, 9, 9, 3});
    ::testing::internal::CaptureStdout();
    const Evaluation e = evaluateBlockFile(block, {9, 4});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\nUnordered entries: 2\n"), std::string::npos) << out;
    EXPECT_EQ(e.correctCount, 2);
    EXPECT_EQ(e.selectedCount, 4);

    // An empty block file is valid input: it yields zeros beside the two labels instead of an
    // error.
    writeBlockFile(block, std::vector<PairKey>{});
    testing::writeText(directory.file("labels"), "1\t2\n3\t4\n");
    EXPECT_EQ(collect({{"block", block}, {"label", directory.file("labels")}}), block + ",0,2,0\n");
}

TEST_F(CollectTest, ModesByTheOptionsGiven) {
    // The printed line has one field per entry: the middle one shows a name, the outer two stay
    // empty.
    Configuration configuration = makeConfiguration({{0, 0, 9}, {1, 1, 3}, {2, 2, 9}});
    configuration.kind = kindFromCode(15);
    writeConfiguration(configuration, directory.file("c.config"));
    writeBlockFile(directory.file("b.block"), std::vector<PairKey>{1});
    // "block" without "label": the configuration mode runs.
    EXPECT_EQ(
        collect({{"block", directory.file("b.block")}, {"config", directory.file("c.config")}}),
        directory.file("c.config") + ",QBAW,,JaroWinkler,\n");
    writeAlignmentFile(directory.file("a.align"),
                       {{{0, 0, 0, 0, 1}, {1, 1, 3, 0, 1}, {2, 2, 0, 0, 1}}, {{}, {}}});
    EXPECT_EQ(collect({{"align", directory.file("a.align")}}), directory.file("a.align") + ",2\n");
    testing::writeText(directory.file("detail"), "a\nb\nc\n");
    EXPECT_EQ(collect({{"detail", directory.file("detail")}}), directory.file("detail") + ",3\n");
    ::testing::internal::CaptureStdout();
    // A name alone selects no mode. The output is captured directly because the helper would drop
    // earlier lines.
    runCollect({{"name", "x"}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace lodmatch
