#include "similarity/token_measures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lodmatch {
namespace {

using Tokens = std::vector<int32_t>;

// Term frequency 1 and IDF 1 for tokens 1 to 9: every matched pair adds 2.2 / 1.3.
FrequencyMap ones() {
    FrequencyMap map;
    for (int32_t t = 1; t <= 9; ++t) map[t] = 1.0f;
    return map;
}

const float term = 2.2f / 1.3f;

TEST(TokenMeasures, JaccardCountsDistinctTokens) {
    EXPECT_EQ(jaccardScore(Tokens{5, 7}, Tokens{7, 5}), 1.0f);
    EXPECT_EQ(jaccardScore(Tokens{5, 5}, Tokens{5}), 1.0f);
    EXPECT_EQ(jaccardScore(Tokens{1, 2}, Tokens{2, 3}), 1.0f / 3.0f);
    EXPECT_EQ(jaccardScore(Tokens{1, 2}, Tokens{3}), 0.0f);
    EXPECT_TRUE(std::isnan(jaccardScore(Tokens{}, Tokens{})));
    EXPECT_EQ(tokenSet(Tokens{4, 1, 4, 2}), (Tokens{1, 2, 4}));
}

TEST(TokenMeasures, Bm25AnchorAndRepeats) {
    const FrequencyMap tf = ones();
    const FrequencyMap idf = ones();
    // (5, 7) vs (7, 5): the anchor is (0, 1); token 7 at (1, 0) is 2 off and weighs 1/3.
    EXPECT_FLOAT_EQ(modifiedBm25Score(Tokens{5, 7}, Tokens{7, 5}, tf, idf),
                    term + term * (1.0f / 3.0f));
    EXPECT_FLOAT_EQ(jaccardBm25Score(Tokens{5, 7}, Tokens{7, 5}, tf, idf), 2 * term);
    // (5, 5) vs (5): two terms, the second 1 off in ModifiedBM25.
    EXPECT_FLOAT_EQ(jaccardBm25Score(Tokens{5, 5}, Tokens{5}, tf, idf), 2 * term);
    EXPECT_FLOAT_EQ(modifiedBm25Score(Tokens{5, 5}, Tokens{5}, tf, idf), term + term * 0.5f);
    // A single shared token with tf 1 and idf 1: 2.2 / 1.3, above 1.
    EXPECT_NEAR(jaccardBm25Score(Tokens{3}, Tokens{3}, tf, idf), 1.6923f, 1e-4);
    EXPECT_NEAR(modifiedBm25Score(Tokens{3}, Tokens{3}, tf, idf), 1.6923f, 1e-4);
}

TEST(TokenMeasures, NoCommonTokenGivesZeroEverywhere) {
    const FrequencyMap tf = ones();
    const FrequencyMap idf = ones();
    const Tokens a{1, 2};
    const Tokens b{3};
    EXPECT_EQ(jaccardScore(a, b), 0.0f);
    EXPECT_EQ(tfidfCosineScore(a, b, tf, idf, tf, idf), 0.0f);
    EXPECT_EQ(modifiedBm25Score(a, b, tf, idf), 0.0f);
    EXPECT_EQ(jaccardBm25Score(a, b, tf, idf), 0.0f);
    // Two empty lists: NaN for Jaccard and the BM25 sums, 0 for the cosine.
    EXPECT_TRUE(std::isnan(jaccardBm25Score(Tokens{}, Tokens{}, tf, idf)));
    EXPECT_EQ(tfidfCosineScore(Tokens{}, Tokens{}, tf, idf, tf, idf), 0.0f);
}

TEST(TokenMeasures, CosineOfOneSharedTokenIsOne) {
    const FrequencyMap tfSource{{4, 0.5f}};
    const FrequencyMap idfSource{{4, 0.25f}};
    const FrequencyMap tfTarget{{4, 1.0f}};
    const FrequencyMap idfTarget{{4, 0.75f}};
    EXPECT_FLOAT_EQ(
        tfidfCosineScore(Tokens{4}, Tokens{4}, tfSource, idfSource, tfTarget, idfTarget), 1.0f);
    // Missing frequencies count 0 and are not inserted.
    const FrequencyMap empty;
    EXPECT_EQ(jaccardBm25Score(Tokens{4}, Tokens{4}, empty, idfTarget), 0.0f);
    EXPECT_TRUE(empty.empty());
}

// Each value's own repeats weigh its tokens, times its side's IDF; the whole subject's term
// frequencies play no part.
TEST(TokenMeasures, ValueCosineCountsRepeatsWithinTheValue) {
    const FrequencyMap idf = ones();
    EXPECT_FLOAT_EQ(valueCosineScore(Tokens{1, 2}, Tokens{2, 1}, idf, idf), 1.0f);
    EXPECT_FLOAT_EQ(valueCosineScore(Tokens{1, 2}, Tokens{2, 3}, idf, idf), 0.5f);
    // (1, 1, 2) weighs (2, 1) against (1, 0): 2 / sqrt(5).
    EXPECT_FLOAT_EQ(valueCosineScore(Tokens{1, 2, 1}, Tokens{1}, idf, idf), 2.0f / std::sqrt(5.0f));
    // A token the side's IDF gives 0 (its most common) does not count.
    FrequencyMap common = ones();
    common[2] = 0.0f;
    EXPECT_FLOAT_EQ(valueCosineScore(Tokens{1, 2}, Tokens{1, 2, 3}, common, common),
                    1.0f / std::sqrt(2.0f));
    EXPECT_EQ(valueCosineScore(Tokens{1}, Tokens{2}, idf, idf), 0.0f);
    EXPECT_EQ(valueCosineScore(Tokens{}, Tokens{}, idf, idf), 0.0f);
    EXPECT_EQ(valueCosineScore(Tokens{2}, Tokens{2}, common, common), 0.0f);
}

}  // namespace
}  // namespace lodmatch
