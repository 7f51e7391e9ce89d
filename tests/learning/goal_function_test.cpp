/*
 * Verifies the step from scored pairs to goal figures: choosing mutual best pairs, fitting a
 * threshold to the labels and ranking comparisons by their single goals. Most expectations come
 * from the fixture's five labelled pairs, whose selections can be counted by hand. A randomized
 * test then compares GoalWorkspace with a plain calculation built on selectPairs. Fitting writes
 * both the threshold and the training result into the Configuration it is given, so a
 * configuration used again starts from its earlier threshold.
 */
#include "learning/goal_function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "evaluation/evaluate.h"
#include "tests/learning/learning_fixture.h"

namespace lodmatch {
namespace {

TEST(SelectPairs, MutualBestWithinTheRatio) {
    const std::vector<ScoredTriple> pairs = {{1, 10, 0.9f}, {1, 20, 0.5f}, {2, 30, 0.0f}};
    // With ratio 0.5 source 1 accepts scores from 0.5 * 0.9 = 0.45, so its 0.5 pair stays beside
    // the 0.9 one. With ratio 1 only the best remains. The pair scoring 0 is dropped both times.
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
    // Five labels meet five selected pairs, so precision and recall are equal: 3 / 5 = 0.6 for the
    // first comparison and 2 / 5 = 0.4 for the third. Wrong pairs scoring 0.5 come after the last
    // correct one and do not lower the threshold.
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
        // Exact equality is right here because the threshold is one of the scores, or 0, and not a
        // computed value.
        EXPECT_EQ(configuration.threshold, c.threshold);
    }

    // Fewer selected pairs than labels: precision over the selected, recall over the labels.
    Configuration few = makeKindConfiguration(testing::threeComparisons(), 1.0f, kindFromCode(0));
    few.features = {0};
    LabelSet more = labels;
    // These ten labels have no scored pair. The cut stays at 5 selected pairs, precision is 3 / 5
    // and recall falls to 3 / 15 = 0.2.
    for (int32_t i = 10; i < 20; ++i) more.insert(makePairKey(i, i));
    fitThreshold(scores, few, more);
    EXPECT_EQ(few.trainingResult.selectedCount, 5);
    EXPECT_FLOAT_EQ(few.trainingResult.precision, 0.6f);
    EXPECT_FLOAT_EQ(few.trainingResult.recall, 0.2f);

    // No labels: nothing cut, nothing correct.
    fitThreshold(scores, few, {});
    // The fit above left its threshold in this configuration, so an empty label set must reset it
    // to 0.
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
    // Fitting counted five selected pairs before the cut; evaluating afterwards applies the
    // threshold, leaving the three correct ones, which pass because a score equal to it is
    // eligible.
    EXPECT_EQ(e.selectedCount, 3);  // the 0.5 pairs fall below the threshold 1
    EXPECT_EQ(e.correctCount, 3);
}

// Far-apart ids (a damaged or hostile score file) must cost memory by entries, not by the span
// of the ids, and give the figures the same pairs give under dense ids.
TEST(FitThreshold, SparseIdsGiveTheFiguresOfDenseOnes) {
    const std::vector<ScoreEntryEx> dense = testing::threeComparisonScores();
    const LabelSet denseLabels = testing::diagonalLabels();
    // Id 0 stays, and 1 to 4 become INT32_MAX - 6 to INT32_MAX - 3. The order of ids is kept, and
    // subtracting first avoids overflow.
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
        // Copied before either fit, so both start from the same configuration and only the ids
        // differ.
        Configuration b = a;
        fitThreshold(dense, a, denseLabels);
        fitThreshold(sparse, b, sparseLabels);
        EXPECT_EQ(a.threshold, b.threshold);
        EXPECT_EQ(a.trainingResult.selectedCount, b.trainingResult.selectedCount);
        EXPECT_EQ(a.trainingResult.correctCount, b.trainingResult.correctCount);
    }
}

// The array workspace against the straightforward selection (hash-map mutual bests, a stable
// sort of the selected pairs), on random score lists, kinds, features, thresholds and labels.
TEST(GoalWorkspace, AgreesWithTheStraightforwardSelection) {
    // The fixed seed repeats the same rounds on each run with the same standard library, so a
    // reported round number can be reproduced.
    std::mt19937 random(20261215);
    auto uniform = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    const std::vector<Comparison> comparisons = testing::threeComparisons();
    for (int round = 0; round < 3000; ++round) {
        // The size may be 0, which covers empty input. With at most 12 sources and 12 targets, the
        // same pair can also occur more than once.
        std::vector<ScoreEntryEx> scores(static_cast<std::size_t>(uniform(0, 40)));
        const int sources = uniform(1, 12);
        const int targets = uniform(1, 12);
        LabelSet labels;
        for (ScoreEntryEx& entry : scores) {
            // Each seventh round spreads the sources up to 1100000 while the targets stay dense,
            // to reach the handling of sparse ids.
            entry.source = uniform(0, sources - 1) * (round % 7 == 0 ? 100000 : 1);
            entry.target = uniform(0, targets - 1);
            entry.weight = static_cast<float>(uniform(0, 4)) / 4.0f;
            // Few distinct values, so ties between pairs are common.
            entry.values = {static_cast<float>(uniform(-1, 4)) / 4.0f,
                            static_cast<float>(uniform(0, 4)) / 4.0f,
                            static_cast<float>(uniform(0, 2)) / 2.0f};
            // About a quarter of the entries are labelled. A repeated pair enters the set once, so
            // the label count can be below the number of hits here.
            if (uniform(0, 3) == 0) labels.insert(makePairKey(entry.source, entry.target));
        }
        Configuration configuration = makeKindConfiguration(
            comparisons, static_cast<float>(uniform(1, 4)) / 4.0f, kindFromCode(uniform(0, 15)));
        for (int32_t f = 0; f < 3; ++f) {
            if (uniform(0, 1) == 1) configuration.features.push_back(f);
        }
        // Guarantees at least one feature when the three draws all came out negative.
        if (configuration.features.empty()) configuration.features = {uniform(0, 2)};
        configuration.threshold = static_cast<float>(uniform(0, 3)) / 4.0f;

        // Straightforward: score, select mutual bests, count the labelled ones.
        std::vector<ScoredTriple> triples;
        for (const ScoreEntryEx& entry : scores) {
            triples.push_back({entry.source, entry.target, scoreEntry(configuration, entry)});
        }
        // The reference path; its result is used again below as the candidates for the fit, so
        // pairs under the configuration's initial threshold never take part in the fitting.
        const std::vector<ScoredPair> selected =
            selectPairs(triples, configuration.filteringRatio, configuration.threshold);
        int64_t correct = 0;
        for (const ScoredPair& pair : selected) correct += labels.contains(pair.key);
        const Evaluation expected = evaluationOf(static_cast<int64_t>(labels.size()),
                                                 static_cast<int64_t>(selected.size()), correct);
        // One workspace serves both the evaluation and the later fit, so anything the first call
        // leaves in its arrays must not influence the second.
        GoalWorkspace workspace(scores);
        const Evaluation actual = workspace.evaluate(configuration, labels);
        ASSERT_EQ(actual.selectedCount, expected.selectedCount) << "round " << round;
        ASSERT_EQ(actual.correctCount, expected.correctCount) << "round " << round;
        ASSERT_EQ(actual.fMeasure, expected.fMeasure) << "round " << round;

        // The fitted threshold: the last labelled pair among the best min(|labels|, selected).
        std::vector<ScoredPair> best = selected;
        // Ties keep the order selectPairs returned. That matters at the cut: with two pairs of
        // equal score and room for one, the order decides whether the labelled one counts.
        std::stable_sort(best.begin(), best.end(), [](const ScoredPair& a, const ScoredPair& b) {
            return a.score > b.score;
        });
        // Taking the minimum means this only shortens the list and never adds blank pairs.
        best.resize(std::min(best.size(), labels.size()));
        float threshold = 0.0f;
        int64_t cutCorrect = 0;
        for (const ScoredPair& pair : best) {
            if (labels.contains(pair.key)) {
                // Overwritten at each labelled pair in descending order, so it ends at the lowest
                // labelled score inside the cut, or stays 0 if there is none.
                threshold = pair.score;
                ++cutCorrect;
            }
        }
        Configuration fitted = configuration;
        workspace.fitThreshold(fitted, labels);
        ASSERT_EQ(fitted.threshold, threshold) << "round " << round;
        ASSERT_EQ(fitted.trainingResult.selectedCount, static_cast<int64_t>(best.size()));
        ASSERT_EQ(fitted.trainingResult.correctCount, cutCorrect) << "round " << round;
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
    // Indexed by feature and not by rank: comparison 1 has no correct pair and gets 0, the other
    // two get 1.
    EXPECT_EQ(thread.featureThresholds, (std::vector<float>{1.0f, 0.0f, 1.0f}));

    // The count is min(16, 3) = 3. Ranks are indexed by feature too, so comparison 2, second in
    // the list, gets 1, while comparison 1 gets -1 for its goal of 0.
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
