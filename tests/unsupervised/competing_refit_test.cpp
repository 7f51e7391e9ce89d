#include "unsupervised/competing_refit.h"

#include <gtest/gtest.h>

namespace lodmatch {
namespace {

// 200 sources, each with two candidate targets of its own: its partner, whose title agrees
// (level 0) and whose description agrees one time in three, and a look-alike of its product
// family, whose title differs but whose description agrees. Comparison 0 is the title, 1 the
// description.
struct Family {
    std::vector<PairKey> candidates;
    LevelMatrix levels{2, {}};
};

Family productFamilies() {
    Family family;
    for (int32_t source = 0; source < 200; ++source) {
        for (int32_t k = 0; k < 2; ++k) {
            family.candidates.push_back(makePairKey(source, source * 2 + k));
            const bool partner = k == 0;
            family.levels.levels.push_back(partner ? 0 : 1);
            family.levels.levels.push_back(partner ? (source % 3 == 0 ? 0 : 1) : 0);
        }
    }
    return family;
}

// EM on those pairs, each taken on its own (u as random pairs give it, matches up to one pair
// in two): it takes partners and look-alikes alike for matches, and so learns that matches
// agree on the description more often than on the title.
FellegiSunterModel confusedModel() {
    FellegiSunterModel model;
    model.levelCounts = {2, 2};
    model.m = {{0.9, 0.1}, {0.9, 0.1}};
    model.u = {{0.01, 0.99}, {0.02, 0.98}};
    model.lambda = 0.2;
    model.lambdaLimit = 0.5;
    model.fitU = false;
    fitMatchProbabilities(model, productFamilies().levels);
    return model;
}

// Held to one link, a source's look-alike competes with its partner: the refit finds that
// matches agree on the title, and on the description one time in three.
TEST(CompetingRefit, LookAlikesCompetingGiveTheMatchClassBack) {
    const Family family = productFamilies();
    const FellegiSunterModel fitted = confusedModel();
    EXPECT_GT(fitted.m[1][0], fitted.m[0][0]);
    for (Cardinality cardinality : {Cardinality::oneToOne, Cardinality::manyToOne}) {
        FellegiSunterModel model = fitted;
        refitUnderCompetition(model, family.candidates, family.levels, 200, 400, cardinality, 1);
        EXPECT_GT(model.m[0][0], 0.95);
        EXPECT_NEAR(model.m[1][0], 1.0 / 3, 0.05);
        EXPECT_GT(model.competingRounds, 0);
        ASSERT_EQ(model.weights.size(), 2u);
        EXPECT_GT(model.weights[0][0], model.weights[1][0]);  // the title now says more
        EXPECT_EQ(model.u, fitted.u);
        EXPECT_EQ(model.lambda, fitted.lambda);
    }
}

// With no side held to one link nothing competes: the model stays as EM left it.
TEST(CompetingRefit, ManyToManyLeavesTheModel) {
    const Family family = productFamilies();
    FellegiSunterModel model = confusedModel();
    refitUnderCompetition(model, family.candidates, family.levels, 200, 400,
                          Cardinality::manyToMany, 1);
    EXPECT_EQ(model.m, confusedModel().m);
    EXPECT_EQ(model.competingRounds, 0);
    EXPECT_TRUE(model.weights.empty());
}

}  // namespace
}  // namespace lodmatch
