// The exhaustive, infogain and genetic searches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/command_line.h"
#include "learning/exhaustive_search.h"
#include "learning/genetic_search.h"
#include "learning/infogain_search.h"
#include "tests/learning/learning_fixture.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

struct MoreSearchTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    std::vector<ScoreEntryEx> scores = testing::threeComparisonScores();
    LabelSet labels = testing::diagonalLabels();
    Configuration configuration = fresh();
    SystemParameters parameters;

    static Configuration fresh() {
        return makeKindConfiguration(testing::threeComparisons(), 1.0f, kindFromCode(0));
    }
    std::string run(LearningAlgorithm algorithm, const std::string& prefix = "detail_") {
        LearningTask task{scores,
                          labels,
                          scores,
                          labels,
                          configuration,
                          parameters,
                          directory.path() + "/" + prefix,
                          0};
        ::testing::internal::CaptureStdout();
        algorithm(task);
        return ::testing::internal::GetCapturedStdout();
    }
    static std::size_t count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(MoreSearchTest, ExhaustiveSubsetsAndProgressLines) {
    EXPECT_EQ(subsetFeatures(5, {7, 3, 9}), (std::vector<int32_t>{7, 9}));  // rank order
    parameters.topsim = 1;
    std::string out = run(learnExhaustive);
    EXPECT_EQ(count(out, "loop:"), 1u);
    EXPECT_EQ(configuration.features, std::vector<int32_t>{0});
    configuration = fresh();
    parameters.topsim = 2;
    out = run(learnExhaustive);
    EXPECT_EQ(count(out, "loop:"), 3u);
    // {A, C} scores no better than A alone (0.6): the single comparison stays the best.
    EXPECT_EQ(configuration.features, std::vector<int32_t>{0});
    EXPECT_NE(out.find("[0 ] | Finished: LS,0,"), std::string::npos) << out;
}

TEST_F(MoreSearchTest, EntropyAndGain) {
    EXPECT_EQ(twoClassEntropy(0, 5), 0.0f);
    EXPECT_EQ(twoClassEntropy(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(twoClassEntropy(4, 4), 1.0f);
    EXPECT_NEAR(twoClassEntropy(1, 3), 0.811278f, 1e-5);
    EXPECT_EQ(informationGain({}, {}), 0.0f);
    EXPECT_EQ(informationGain({}, {0.5f, 0.7f}), 0.0f);  // only labelled pairs
    // Positives at 0.9, negatives at 0.1: the whole entropy is gained.
    EXPECT_FLOAT_EQ(informationGain({0.1f, 0.1f, 0.1f}, {0.9f}), twoClassEntropy(3, 1));
}

// Scores where a tenth of the range no longer moves a float threshold, or where the range is
// infinite, must still end the threshold scan.
TEST_F(MoreSearchTest, GainScanEndsOnAnyScores) {
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<std::vector<float>, std::vector<float>>> cases = {
        {{100.0f}, {100.00002f}},
        {{10000.0f, 10000.001f}, {10000.002f}},
        {{1e30f}, {1.0000001e30f}},
        {{0.5f}, {infinity}},
        {{-infinity}, {0.5f}},
        {{-infinity}, {infinity}},
        {{std::numeric_limits<float>::max()}, {-std::numeric_limits<float>::max()}},
    };
    for (const auto& [unlabelled, labelled] : cases) {
        const float gain = informationGain(unlabelled, labelled);
        EXPECT_FALSE(std::isnan(gain)) << labelled[0];
    }
    EXPECT_FLOAT_EQ(informationGain({0.5f}, {infinity}), twoClassEntropy(1, 1));
}

TEST_F(MoreSearchTest, InfogainTakesTheBestGains) {
    parameters.topsim = 2;
    const std::string out = run(learnInfogain);
    EXPECT_EQ(count(out, "funcID:"), 3u);
    EXPECT_EQ(configuration.features.size(), 2u);
    EXPECT_EQ(configuration.featureThresholds, (std::vector<float>{0, 0, 0}));
    const std::vector<std::string> lines =
        splitTokens(testing::readText(directory.path() + "/detail_0"), "\n");
    EXPECT_EQ(lines.size(), 4u);  // three gain lines and the Finished line
}

TEST_F(MoreSearchTest, GeneticDerivationsAndRepeatability) {
    EXPECT_EQ(populationSize(100, 5), 32);
    EXPECT_EQ(populationSize(100, 40), 100);
    EXPECT_EQ(populationSize(7, 0), 1);
    EXPECT_EQ(initialGeneCount(16, 4), 1);
    EXPECT_EQ(initialGeneCount(16, 3), 0);
    EXPECT_EQ(initialGeneCount(2, 40), 2);

    // The per-thread generator follows the C library's unseeded rand().
    ThreadRandom random;
    std::srand(1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(random.next(), std::rand());

    // Fewer than four comparisons: h = 0, every initial individual is empty; with fewer
    // than three there is no crossover point, so no generation runs.
    parameters.popsize = 4;
    configuration = makeKindConfiguration({{0, 0, 9}, {1, 1, 9}}, 1.0f, kindFromCode(0));
    std::string out = run(learnGenetic);
    EXPECT_EQ(count(out, "checked:"), 1u);
    EXPECT_TRUE(configuration.features.empty());
}

// Eight comparisons, each set on the true pair of one subject, give the genetic search room to
// evolve; two runs give identical detail files, and loop 0 builds the population only.
TEST_F(MoreSearchTest, GeneticIsRepeatableAndStops) {
    scores.clear();
    for (int32_t s = 0; s < 8; ++s) {
        for (int32_t t = 0; t < 8; ++t) {
            ScoreEntryEx entry{s, t, 1.0f, std::vector<float>(8, -1.0f)};
            if (s == t) entry.values[static_cast<std::size_t>(s)] = 1.0f;
            scores.push_back(entry);
        }
    }
    labels.clear();
    for (int32_t i = 0; i < 8; ++i) labels.insert(makePairKey(i, i));
    std::vector<Comparison> comparisons(8, {0, 0, 9});
    parameters.popsize = 10;
    parameters.loop = 50;
    configuration = makeKindConfiguration(comparisons, 1.0f, kindFromCode(0));
    const std::string first = run(learnGenetic, "a_");
    configuration = makeKindConfiguration(comparisons, 1.0f, kindFromCode(0));
    const std::string second = run(learnGenetic, "b_");
    EXPECT_EQ(first, second);
    EXPECT_EQ(testing::readText(directory.path() + "/a_0"),
              testing::readText(directory.path() + "/b_0"));
    // The search stops well before 50 generations once the best stops rising.
    EXPECT_LT(count(first, "checked:"), 51u);

    parameters.loop = 0;
    configuration = makeKindConfiguration(comparisons, 1.0f, kindFromCode(0));
    const std::string none = run(learnGenetic, "c_");
    EXPECT_EQ(count(none, "checked:"), 1u);
    EXPECT_NE(none.find("Finished:"), std::string::npos);
}

}  // namespace
}  // namespace lodmatch
