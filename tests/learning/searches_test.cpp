/*
 * Runs the naive, accept-all and heuristic searches on the small fixture list, then the helpers
 * and the complete learning job around them. A search receives a LearningTask, leaves its chosen
 * features in the fixture's configuration, prints progress and writes a detail file named by
 * thread number. The tests compare all three outputs. The job test instead puts scores, labels,
 * split and alignment on disk first and reads the learned files back.
 */
#include <gtest/gtest.h>

#include "alignment/alignment_file.h"
#include "base/command_line.h"
#include "base/failure.h"
#include "labels/data_split.h"
#include "learning/heuristic_search.h"
#include "learning/learning_job.h"
#include "learning/naive_search.h"
#include "matching/configuration_file.h"
#include "matching/score_file.h"
#include "tests/learning/learning_fixture.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// GoogleTest builds a new fixture for each test, so detail files and learned features do not carry
// over between tests, only between runs within one.
struct SearchTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    std::vector<ScoreEntryEx> scores = testing::threeComparisonScores();
    LabelSet labels = testing::diagonalLabels();
    Configuration configuration =
        makeKindConfiguration(testing::threeComparisons(), 1.0f, kindFromCode(0));
    SystemParameters parameters;

    // The same scores and labels serve as training and validation data. The thread number shows up
    // both in the "[7 ]" line prefix and at the end of the detail file's name.
    std::string run(LearningAlgorithm algorithm, int32_t thread = 7) {
        LearningTask task{scores,
                          labels,
                          scores,
                          labels,
                          configuration,
                          parameters,
                          directory.path() + "/detail_",
                          thread};
        ::testing::internal::CaptureStdout();
        algorithm(task);
        return ::testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> detailLines(int32_t thread = 7) {
        return splitTokens(
            testing::readText(directory.path() + "/detail_" + std::to_string(thread)), "\n");
    }
};

TEST_F(SearchTest, NaiveTakesTheBestSingleComparisonsInOrder) {
    parameters.topsim = 2;
    const std::string out = run(learnNaive);
    // The single goals are 0.6, 0 and 0.4, so the best two are comparisons 0 and 2.
    EXPECT_EQ(configuration.features, (std::vector<int32_t>{0, 2}));
    EXPECT_NE(out.find("[7 ] goal:"), std::string::npos);
    EXPECT_NE(out.find("[7 ] Finished: LS,0_2,"), std::string::npos) << out;
    EXPECT_EQ(detailLines().size(), 4u);  // three singles and the Finished line

    parameters.topsim = 50;
    // The earlier run stored its features in the configuration, so the second one needs a new
    // start. A limit of 50 is capped at the three comparisons, and even the one with goal 0 is
    // taken, last.
    configuration = makeKindConfiguration(testing::threeComparisons(), 1.0f, kindFromCode(0));
    run(learnNaive);
    EXPECT_EQ(configuration.features, (std::vector<int32_t>{0, 2, 1}));
}

TEST_F(SearchTest, AcceptAllWritesTwoDetailLines) {
    run(learnAcceptAll);
    // Features stand in index order, not by goal, since nothing is ranked: one goal line and one
    // Finished line are all that is written.
    EXPECT_EQ(configuration.features, (std::vector<int32_t>{0, 1, 2}));
    const std::vector<std::string> lines = detailLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("[7 ] goal:", 0), 0u);
    EXPECT_EQ(lines[1].rfind("[7 ] Finished: LS,0_1_2,", 0), 0u);
}

TEST_F(SearchTest, HeuristicMergesAndSkipsSeenSets) {
    // A (rank 0) and C (rank 1) merge into {0, 2}; B has rank -1 (bit 31).
    const std::vector<int32_t> rank = {0, -1, 1};
    // Each feature sets the bit of its rank: ranks 0 and 1 give 1 + 2 = 3. Rank -1 lands on bit
    // 31, and the 32-bit value is sign-extended, hence INT32_MIN. In the last case both features
    // hit bit 0 and the result is 1, not 2, so bits are merged by OR and different sets can share
    // a signature.
    EXPECT_EQ(featureSignature({0, 2}, rank), 3);
    EXPECT_EQ(featureSignature({1}, rank), static_cast<int64_t>(INT32_MIN));
    EXPECT_EQ(featureSignature({0, 1}, {0, 32, 5}), 1);  // rank 32 wraps onto bit 0

    const std::string out = run(learnHeuristic, 3);
    EXPECT_NE(out.find("[3 ] loop:0  | check:3    | next:3    | goal:0.60000"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[3 ] Finished:"), std::string::npos);
    // Three singles, three merged pairs at level 1, then the Finished line; what survives
    // decides the rest, and {0, 1, 2} is evaluated at most once.
    const std::vector<std::string> lines = detailLines(3);
    // 3 singles + 3 pairs + 1 Finished line = 7, and evaluating the full set of three adds an
    // eighth.
    EXPECT_GE(lines.size(), 7u);
    EXPECT_LE(lines.size(), 8u);
    EXPECT_GE(configuration.trainingResult.fMeasure, 0.6f);
}

TEST_F(SearchTest, WithoutComparisonsNaiveAndHeuristicDoNothing) {
    configuration = makeKindConfiguration({}, 1.0f, kindFromCode(0));
    run(learnNaive);
    run(learnHeuristic);
    // Checked before accept-all runs, because that search writes the same file even without
    // comparisons.
    EXPECT_FALSE(fileExists(directory.path() + "/detail_7"));
    run(learnAcceptAll);
    EXPECT_TRUE(fileExists(directory.path() + "/detail_7"));
}

TEST(LearningDriver, WinnerReducedAlignmentAndDetailNames) {
    std::vector<Configuration> configurations(16);
    // Ties go to the higher index, both among sixteen zeros and between 4 and 9 at 0.5.
    EXPECT_EQ(winningConfiguration(configurations), 15u);  // all 0: the last wins
    configurations[4].validationResult.fMeasure = 0.5f;
    configurations[9].validationResult.fMeasure = 0.5f;
    EXPECT_EQ(winningConfiguration(configurations), 9u);

    const Alignment alignment{{{0, 0, 0, 0, 1}, {1, 1, 0, 0, 1}, {2, 2, 0, 0, 1}, {3, 3, 3, 0, 1}},
                              {{10}, {11}, {12}}};
    // The result follows the alignment's order, not the requested {2, 0}. Token lists are filtered
    // along with their entries, so {11} disappears with entry 1.
    const Alignment reduced = reducedAlignment(alignment, {2, 0});
    ASSERT_EQ(reduced.entries.size(), 2u);
    EXPECT_EQ(reduced.entries[0].source, 0);
    EXPECT_EQ(reduced.entries[1].source, 2);
    EXPECT_EQ(reduced.tokenLists, (std::vector<TokenList>{{10}, {12}}));

    SystemParameters parameters;
    parameters.algorithm = algorithmHeuristic;
    EXPECT_EQ(detailPrefix(parameters) + "3", "./detail_unnamed_1_thread3");
}

TEST(LearningDriver, JobWritesTheWinnerAndItsAlignment) {
    testing::TemporaryDirectory directory;
    const std::string stem = directory.file("run");
    for (const char* suffix : {".score.training", ".score.validation"}) {
        ByteBuffer bytes;
        const std::vector<ScoreEntryEx> scores = testing::threeComparisonScores();
        // A score file starts with its 64-bit record count, and the records follow directly.
        appendI64(bytes, static_cast<int64_t>(scores.size()));
        for (const ScoreEntryEx& entry : scores) appendDetailedRecord(bytes, entry);
        testing::writeBytes(stem + suffix, bytes);
    }
    testing::writeText(directory.file("labels"), "0\t0\n1\t1\n2\t2\n3\t3\n4\t4\n");
    DataSplit split;
    // Both parts name all five sources, so training and validation see the same labelled pairs and
    // give the same goals.
    split.training = {0, 1, 2, 3, 4};
    split.validation = {0, 1, 2, 3, 4};
    writeSplitFile(split, directory.file("split"));
    writeAlignmentFile(directory.file("a.align"),
                       {{{0, 0, 0, 0, 1}, {1, 1, 0, 0, 1}, {2, 2, 0, 0, 1}}, {{1}, {2}, {3}}});
    SystemParameters parameters;
    parameters.split = directory.file("split");
    parameters.label = directory.file("labels");
    parameters.align = directory.file("a.align");
    parameters.output = directory.path() + "/";
    parameters.temp = directory.path() + "/";
    parameters.name = "run";
    parameters.algorithm = algorithmNaive;
    parameters.topsim = 1;
    ::testing::internal::CaptureStdout();
    runLearningJob(parameters);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Learning,run.config.clearn.0,"), std::string::npos) << out;
    Configuration learned;
    readConfiguration(stem + ".config.clearn.0", learned);
    EXPECT_EQ(learned.features, std::vector<int32_t>{0});
    // One learned comparison out of three leaves one of the three alignment entries.
    EXPECT_EQ(readAlignmentEntries(stem + ".align.clearn.0").size(), 1u);
    // Thread numbers start at 0, so this file belongs to the sixteenth configuration.
    EXPECT_TRUE(fileExists(directory.file("detail_run_0_thread15")));

    parameters.algorithm = -1;
    EXPECT_THROW(runLearningJob(parameters), Failure);
    parameters.algorithm = algorithmHeuristic;
    // A signature has 32 bits and rank -1 already occupies bit 31, so a rank of 31 could not be
    // told apart from it.
    parameters.topsim = 32;
    EXPECT_THROW(runLearningJob(parameters), Failure);
}

}  // namespace
}  // namespace lodmatch
