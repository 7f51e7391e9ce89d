#include "unsupervised/auto_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace lodmatch {
namespace {

// One-to-many products: 300 sources, each with four candidate targets of its own. Sources
// 0-99 have two true partners (two offers of the product), the rest one; the remaining
// candidates are look-alikes of the product family, which share its description but not its
// title (a true offer's description agrees one time in three). Comparison 0 is the title, 1 the
// description, both exact.
CandidateComparisons oneToManyProducts() {
    CandidateComparisons compared;
    for (int32_t c = 0; c < 2; ++c) {
        PlannedComparison comparison;
        comparison.measure = AutoMeasure::exact;
        compared.plan.push_back(comparison);
    }
    compared.unsupervisedComparisons = 2;
    compared.levels.comparisons = 2;
    compared.randomLevels.comparisons = 2;
    const auto add = [&](LevelMatrix& levels, float title, float description) {
        levels.levels.push_back(levelOf(AutoMeasure::exact, title));
        levels.levels.push_back(levelOf(AutoMeasure::exact, description));
    };
    for (int32_t source = 0; source < 300; ++source) {
        for (int32_t k = 0; k < 4; ++k) {
            const bool partner = k == 0 || (k == 1 && source < 100);
            const float title = partner ? 1.0f : 0.0f;
            const float description = partner ? (source % 3 == 0 ? 1.0f : 0.0f) : 1.0f;
            compared.candidates.push_back(makePairKey(source, source * 4 + k));
            compared.values.push_back(title);
            compared.values.push_back(description);
            add(compared.levels, title, description);
        }
    }
    // Random pairs agree on a title one time in a hundred, on a description one in twenty.
    for (int32_t i = 0; i < 2000; ++i)
        add(compared.randomLevels, i % 100 == 0 ? 1.0f : 0.0f, i % 20 == 0 ? 1.0f : 0.0f);
    compared.sourceCount = 300;
    compared.targetCount = 1200;
    return compared;
}

std::set<PairKey> keysOf(const std::vector<ScoredPair>& links) {
    std::set<PairKey> keys;
    for (const ScoredPair& link : links) keys.insert(link.key);
    return keys;
}

// Under one to many the model is the one fitted with each subject held to one partner (each
// source's look-alikes and second offer competing with its best partner), so it learns that
// matches agree on the title; the links then take every offer of a product and no look-alike.
TEST(AutoFit, OneToManyLinksComeFromTheOneToOneModel) {
    const CandidateComparisons compared = oneToManyProducts();
    AutoSettings oneToOne;
    const AutoFit held = fitAutoLinks(compared, oneToOne, 1);
    AutoSettings oneToMany;
    oneToMany.cardinality = Cardinality::oneToMany;
    const AutoFit fit = fitAutoLinks(compared, oneToMany, 1);

    EXPECT_EQ(fit.models.pooled.m, held.models.pooled.m);
    EXPECT_EQ(fit.models.pooled.lambda, held.models.pooled.lambda);
    EXPECT_EQ(fit.weights, held.weights);
    // Held to one, a source's two offers share its chance of a partner and neither is linked.
    EXPECT_EQ(oneToOneLinks(fit).size(), 200u);
    EXPECT_EQ(keysOf(oneToOneLinks(fit)), keysOf(held.links));
    EXPECT_EQ(oneToOneProbabilities(fit), held.probabilities);
    EXPECT_TRUE(held.oneToOneLinks.empty());  // one to one: the links themselves

    std::set<PairKey> partners;
    for (int32_t source = 0; source < 300; ++source) {
        partners.insert(makePairKey(source, source * 4));
        if (source < 100) partners.insert(makePairKey(source, source * 4 + 1));
    }
    EXPECT_EQ(keysOf(fit.links), partners);
}

}  // namespace
}  // namespace lodmatch
