#include "unsupervised/fellegi_sunter.h"

#include <gtest/gtest.h>

#include <random>

namespace lodmatch {
namespace {

// Draws `rows` level vectors: a share `lambda` from m, the rest from u; one comparison in
// ten missing.
LevelMatrix draw(const std::vector<std::vector<double>>& m,
                 const std::vector<std::vector<double>>& u, double lambda, std::size_t rows,
                 std::mt19937& generator) {
    LevelMatrix matrix;
    matrix.comparisons = static_cast<int32_t>(m.size());
    std::bernoulli_distribution isMatch(lambda);
    std::bernoulli_distribution isMissing(0.1);
    for (std::size_t i = 0; i < rows; ++i) {
        const bool match = isMatch(generator);
        for (std::size_t c = 0; c < m.size(); ++c) {
            const auto& p = match ? m[c] : u[c];
            std::discrete_distribution<int> level(p.begin(), p.end());
            // Levels are stored row by row, one entry per comparison, so a missing one still takes
            // its place and keeps later rows aligned.
            matrix.levels.push_back(isMissing(generator) ? missingLevel
                                                         : static_cast<uint8_t>(level(generator)));
        }
    }
    return matrix;
}

TEST(FellegiSunter, ExpectationMaximisationRecoversKnownProbabilities) {
    const std::vector<std::vector<double>> m = {{0.8, 0.15, 0.05}, {0.7, 0.2, 0.1}, {0.9, 0.1}};
    const std::vector<std::vector<double>> u = {{0.05, 0.15, 0.8}, {0.1, 0.3, 0.6}, {0.2, 0.8}};
    std::mt19937 generator(7);
    // With lambda 0 no row comes from m, so this sample shows u alone.
    const LevelMatrix random = draw(m, u, 0.0, 20000, generator);
    const LevelMatrix candidates = draw(m, u, 0.2, 20000, generator);
    FellegiSunterModel model = initialModel({3, 3, 2}, random, 0.1);
    fitMatchProbabilities(model, candidates);
    EXPECT_NEAR(model.lambda, 0.2, 0.02);
    for (std::size_t c = 0; c < m.size(); ++c) {
        for (std::size_t l = 0; l < m[c].size(); ++l) {
            EXPECT_NEAR(model.m[c][l], m[c][l], 0.03) << c << "," << l;
            EXPECT_NEAR(model.u[c][l], u[c][l], 0.03) << c << "," << l;
        }
    }
    // Agreement everywhere is a match, disagreement everywhere is not; a missing comparison
    // says nothing.
    const uint8_t agree[] = {0, 0, 0};
    const uint8_t disagree[] = {2, 2, 1};
    const uint8_t partly[] = {0, missingLevel, missingLevel};
    // With the true figures the odds are 0.2/0.8 × 16 × 7 × 4.5 = 126, a probability of about
    // 0.992, so the bound leaves little room.
    EXPECT_GT(matchProbability(model, agree), 0.99);
    EXPECT_LT(matchProbability(model, disagree), 0.01);
    // The expected weight uses the fitted m and u, not the true ones, hence the tight tolerance.
    EXPECT_NEAR(matchWeight(model, partly), std::log2(model.m[0][0] / model.u[0][0]), 1e-9);
}

// A ceiling on lambda keeps EM from calling a common agreement (a shared brand) a match.
TEST(FellegiSunter, LambdaStaysUnderItsLimit) {
    const std::vector<std::vector<double>> m = {{0.9, 0.1}};
    const std::vector<std::vector<double>> u = {{0.5, 0.5}};
    std::mt19937 generator(3);
    const LevelMatrix candidates = draw(m, u, 0.5, 5000, generator);
    FellegiSunterModel model = initialModel({2}, draw(m, u, 0.0, 5000, generator), 0.05);
    // Must be set before fitting; half the candidates are drawn as matches, well above this limit.
    model.lambdaLimit = 0.1;
    fitMatchProbabilities(model, candidates);
    EXPECT_LE(model.lambda, 0.1 + 1e-12);
}

// Blocking that keeps little beside the matches: 19 candidates in 20 are matches, some of them
// agreeing poorly. EM's non-match class of 40 pairs then takes in the matches that agree least,
// unless random pairs make up the non-matches the candidates lack.
TEST(FellegiSunter, RandomPairsMakeUpTheNonMatchesNearlyExactBlockingLeaves) {
    const std::vector<std::vector<double>> m = {{0.6, 0.25, 0.15}, {0.6, 0.25, 0.15}};
    const std::vector<std::vector<double>> u = {{0.05, 0.15, 0.8}, {0.05, 0.15, 0.8}};
    const auto fitted = [&](double leastNonMatches) {
        std::mt19937 generator(11);
        const LevelMatrix random = draw(m, u, 0.0, 5000, generator);
        const LevelMatrix candidates = draw(m, u, 0.95, 800, generator);
        FellegiSunterModel model = initialModel({3, 3}, random, 0.5);
        model.leastNonMatches = leastNonMatches;
        fitMatchProbabilities(model, candidates);
        return model;
    };
    const FellegiSunterModel alone = fitted(0);
    const FellegiSunterModel madeUp = fitted(500);
    EXPECT_LT(alone.lambda, 0.85);
    EXPECT_NEAR(madeUp.lambda, 0.95, 0.04);
    for (std::size_t c = 0; c < m.size(); ++c) {
        for (std::size_t l = 0; l < m[c].size(); ++l)
            EXPECT_NEAR(madeUp.m[c][l], m[c][l], 0.05) << c << "," << l;
    }
}

}  // namespace
}  // namespace lodmatch
