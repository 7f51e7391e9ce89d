#include "learning/goal_function.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/learning/learning_fixture.h"

namespace lodmatch {
namespace {

TEST(SelectPairs, MutualBestWithinTheRatio) {
    const std::vector<ScoredTriple> pairs = {{1, 10, 0.9f}, {1, 20, 0.5f}, {2, 30, 0.0f}};
    EXPECT_EQ(selectPairs(pairs, 0.5f, 0.0f).size(), 2u);
    const std::vector<ScoredPair> best = selectPairs(pairs, 1.0f, 0.0f);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].key, makePairKey(1, 10));
    // A score equal to the threshold is eligible; 0 never is.
    EXPECT_EQ(selectPairs({{1, 1, 0.5f}}, 1.0f, 0.5f).size(), 1u);
    EXPECT_TRUE(selectPairs({{1, 1, 0.0f}}, 1.0f, 0.0f).empty());
}

TEST(FitThreshold, CutsAtTheNumberOfLabels) {
    const std::vector<ScoreEntryEx> scores = testing::threeComparisonScores();
    const LabelSet labels = testing::diagonalLabels();
    struct Case {
        std::vector<int32_t> features;
        int64_t selected, correct;
        float fMeasure, threshold;
    };
    const std::vector<Case> cases = {
        {{0}, 5, 3, 0.6f, 1.0f},  // the last correct pair scores 1
        {{1}, 5, 0, 0.0f, 0.0f},  // nothing labelled: threshold 0
        {{2}, 5, 2, 0.4f, 1.0f},
    };
    for (const Case& c : cases) {
        Configuration configuration =
            makeKindConfiguration(testing::threeComparisons(), 1.0f, kindFromCode(0));
        configuration.features = c.features;
        fitThreshold(scores, configuration, labels);
        EXPECT_EQ(configuration.trainingResult.selectedCount, c.selected);
        EXPECT_EQ(configuration.trainingResult.correctCount, c.correct);
        EXPECT_FLOAT_EQ(configuration.trainingResult.fMeasure, c.fMeasure);
        EXPECT_EQ(configuration.threshold, c.threshold);
    }

    // Fewer selected pairs than labels: precision over the selected, recall over the labels.
    Configuration few = makeKindConfiguration(testing::threeComparisons(), 1.0f, kindFromCode(0));
    few.features = {0};
    LabelSet more = labels;
    for (int32_t i = 10; i < 20; ++i) more.insert(makePairKey(i, i));
    fitThreshold(scores, few, more);
    EXPECT_EQ(few.trainingResult.selectedCount, 5);
    EXPECT_FLOAT_EQ(few.trainingResult.precision, 0.6f);
    EXPECT_FLOAT_EQ(few.trainingResult.recall, 0.2f);

    // No labels: nothing cut, nothing correct.
    fitThreshold(scores, few, {});
    EXPECT_EQ(few.trainingResult.selectedCount, 0);
    EXPECT_EQ(few.threshold, 0.0f);
}

TEST(FitThreshold, ValidationUsesTheFittedThreshold) {
    const std::vector<ScoreEntryEx> scores = testing::threeComparisonScores();
    Configuration configuration =
        makeKindConfiguration(testing::threeComparisons(), 1.0f, kindFromCode(0));
    configuration.features = {0};
    fitThreshold(scores, configuration, testing::diagonalLabels());
    const Evaluation e = evaluateConfiguration(scores, testing::diagonalLabels(), configuration);
    EXPECT_EQ(e.selectedCount, 3);  // the 0.5 pairs fall below the threshold 1
    EXPECT_EQ(e.correctCount, 3);
}

// Far-apart ids (a damaged or hostile score file) must cost memory by entries, not by the span
// of the ids, and give the figures the same pairs give under dense ids.
TEST(FitThreshold, SparseIdsGiveTheFiguresOfDenseOnes) {
    const std::vector<ScoreEntryEx> dense = testing::threeComparisonScores();
    const LabelSet denseLabels = testing::diagonalLabels();
    auto spread = [](int32_t id) { return id == 0 ? 0 : INT32_MAX - 7 + id; };
    std::vector<ScoreEntryEx> sparse = dense;
    for (ScoreEntryEx& entry : sparse) {
        entry.source = spread(entry.source);
        entry.target = spread(entry.target);
    }
    LabelSet sparseLabels;
    for (PairKey key : denseLabels) {
        sparseLabels.insert(makePairKey(spread(pairSource(key)), spread(pairTarget(key))));
    }
    for (int32_t feature = 0; feature < 3; ++feature) {
        Configuration a = makeKindConfiguration(testing::threeComparisons(), 1.0f, kindFromCode(0));
        a.features = {feature};
        Configuration b = a;
        fitThreshold(dense, a, denseLabels);
        fitThreshold(sparse, b, sparseLabels);
        EXPECT_EQ(a.threshold, b.threshold);
        EXPECT_EQ(a.trainingResult.selectedCount, b.trainingResult.selectedCount);
        EXPECT_EQ(a.trainingResult.correctCount, b.trainingResult.correctCount);
    }
}

TEST(RankSingleFeatures, BestFirstAndThresholdsFilled) {
    const std::vector<ScoreEntryEx> scores = testing::threeComparisonScores();
    Configuration thread =
        makeKindConfiguration(testing::threeComparisons(), 1.0f, kindFromCode(4));
    GoalWorkspace workspace(scores);
    const std::vector<Configuration> ranked =
        rankSingleFeatures(workspace, thread, testing::diagonalLabels());
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(singleFeature(ranked[0]), 0);
    EXPECT_EQ(singleFeature(ranked[1]), 2);
    EXPECT_EQ(singleFeature(ranked[2]), 1);
    EXPECT_EQ(thread.featureThresholds, (std::vector<float>{1.0f, 0.0f, 1.0f}));

    const FeatureRanks ranks = featureRanks(ranked, 16, 3);
    EXPECT_EQ(ranks.count, 3);
    EXPECT_EQ(ranks.rank, (std::vector<int32_t>{0, -1, 1}));
    // Every goal 0: all -1, and the count is still min(limit, n).
    std::vector<Configuration> zero = ranked;
    for (Configuration& c : zero) c.trainingResult.fMeasure = 0;
    const FeatureRanks none = featureRanks(zero, 2, 3);
    EXPECT_EQ(none.count, 2);
    EXPECT_EQ(none.rank, (std::vector<int32_t>{-1, -1, -1}));
}

}  // namespace
}  // namespace lodmatch
