#include "supervised/self_training.h"

#include <gtest/gtest.h>

#include <map>

#include "base/binary_io.h"
#include "supervised/self_trained_job.h"
#include "tests/support/capture_output.h"
#include "tests/support/people_repositories.h"
#include "tests/support/temporary_directory.h"
#include "unsupervised/auto_run.h"

namespace lodmatch {
namespace {

// Which candidates the model's decisions label, and how: a link is a match, every other
// candidate of a linked subject a non-match unless the model still gives it a fair chance, a
// candidate of two subjects that both lack a likely partner a non-match, and the uncertain rest
// unlabelled.
TEST(PseudoLabels, LinksTheirRivalsAndUnlikelyPairs) {
    const std::vector<PairKey> candidates = {
        makePairKey(0, 0),  // the link
        makePairKey(0, 1),  // its source's look-alike
        makePairKey(2, 0),  // a rival for its target
        makePairKey(1, 1),  // uncertain: source 1's best is 0.3
        makePairKey(3, 2),  // both sides without a likely partner
        makePairKey(3, 3),  // source 3 unlikely, but target 3 has a likelier source
        makePairKey(4, 3),
        makePairKey(5, 4),  // a few hundredths: uncertain, as true pairs the model misjudges are
        makePairKey(0, 5),  // a look-alike still at 0.25 beside the link: no sure non-match
    };
    AutoFit fit;
    fit.probabilities = {0.9f, 0.1f, 0.05f, 0.3f, 0.001f, 0.002f, 0.4f, 0.02f, 0.25f};
    fit.links = {{makePairKey(0, 0), 0.9f}};
    const PseudoLabels labelled = pseudoLabels(candidates, fit);
    std::map<std::size_t, float> got;
    for (std::size_t k = 0; k < labelled.rows.size(); ++k)
        got[labelled.rows[k]] = labelled.labels[k];
    const std::map<std::size_t, float> expected = {{0, 1.0f}, {1, 0.0f}, {2, 0.0f}, {4, 0.0f}};
    EXPECT_EQ(got, expected);
}

// Where a subject may take several partners, the trees learn from the model's one-to-one
// decisions: a further partner the cardinality links (a second offer of the product) is left
// unlabelled, not taught as the link's look-alike, while a look-alike of neither stays a
// non-match.
TEST(PseudoLabels, FurtherPartnersOfOneToManyLinksStayUnlabelled) {
    const std::vector<PairKey> candidates = {
        makePairKey(0, 0),  // the source's best partner
        makePairKey(0, 1),  // its second offer, linked one to many
        makePairKey(0, 2),  // a look-alike
    };
    AutoFit fit;
    fit.probabilities = {0.99f, 0.98f, 0.01f};
    fit.links = {{makePairKey(0, 0), 0.99f}, {makePairKey(0, 1), 0.98f}};
    fit.oneToOneProbabilities = {0.5f, 0.49f, 0.01f};  // held to one, the offers share a chance
    fit.oneToOneLinks = {{makePairKey(0, 0), 0.5f}};
    const PseudoLabels labelled = pseudoLabels(candidates, fit);
    EXPECT_EQ(labelled.rows, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(labelled.labels, (std::vector<float>{1.0f, 0.0f}));
}

TEST(PseudoLabels, SamplesAreBoundedRepeatableAndKeepTheirLabels) {
    PseudoLabels all;
    for (std::size_t i = 0; i < 10000; ++i) {
        all.rows.push_back(i * 3);
        all.labels.push_back(i % 7 == 0 ? 1.0f : 0.0f);
    }
    const PseudoLabels sample = sampleRows(all, 1000);
    EXPECT_GT(sample.rows.size(), 850u);
    EXPECT_LT(sample.rows.size(), 1150u);
    EXPECT_EQ(sampleRows(all, 1000).rows, sample.rows);
    for (std::size_t k = 0; k < sample.rows.size(); ++k)
        EXPECT_EQ(sample.labels[k], sample.rows[k] / 3 % 7 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(sampleRows(all, 20000).rows, all.rows);  // under the limit: every row
}

TEST(SelfTrainedAuto, LinksPartnersAndLeavesTheRestAlone) {
    testing::TemporaryDirectory directory;
    SystemParameters parameters = testing::buildPeopleRepositories(directory);
    testing::capturedOutput([&] { runSelfTrainedAuto({{"refine", "trees"}}, parameters); });
    testing::expectPeopleLinked(parameters);
    const std::string stem = directory.file("people");
    EXPECT_NE(testing::readText(stem + ".model").find("\ntrees\t"), std::string::npos);
}

// The share of candidates the model is unsure of, per link, and the refine= option that lets it
// call for the trees.
TEST(SelfTrainedAuto, TreesWhenTheModelIsUnsureOfManyPairs) {
    AutoFit fit;
    fit.probabilities = {0.001f, 0.05f, 0.5f, 0.9499f, 0.95f, 1.0f};
    fit.links = {{makePairKey(0, 0), 1.0f}, {makePairKey(1, 1), 0.95f}};
    EXPECT_DOUBLE_EQ(unsureShare(fit), 1.5);
    fit.links.clear();
    EXPECT_DOUBLE_EQ(unsureShare(fit), 3.0);  // no link: per one
    EXPECT_TRUE(readAutoSettings({}).refineWhenUnsure);
    EXPECT_TRUE(readAutoSettings({{"refine", "auto"}}).refineWhenUnsure);
    EXPECT_FALSE(readAutoSettings({{"refine", "none"}}).refineWhenUnsure);
}

// The trees a fit calls for read the candidates' values in a second pass over the same pairs:
// they must be the values one pass keeping them gives. On data the model is sure of, the
// default job is the plain one.
TEST(SelfTrainedAuto, SecondPassValuesAreThoseOfOnePass) {
    testing::TemporaryDirectory directory;
    SystemParameters parameters = testing::buildPeopleRepositories(directory);
    const std::string stem = directory.file("people");
    AutoSettings settings;
    StageClock clock;
    CandidateComparisons onePass, withoutValues, secondPass;
    testing::capturedOutput([&] {
        onePass = compareCandidates(parameters, settings, stem, clock);
        settings.valuesPerComparison = false;
        withoutValues = compareCandidates(parameters, settings, stem, clock);
        settings.valuesPerComparison = true;
        secondPass =
            compareCandidates(parameters, settings, stem, clock, &withoutValues.candidates);
    });
    ASSERT_FALSE(onePass.values.empty());
    EXPECT_TRUE(withoutValues.values.empty());
    EXPECT_EQ(secondPass.candidates, onePass.candidates);
    EXPECT_EQ(secondPass.values, onePass.values);

    testing::capturedOutput([&] { runAutoRefinedWhenUnsure({}, parameters, {}); });
    testing::expectPeopleLinked(parameters);
    EXPECT_NE(testing::readText(stem + ".model").find("\nrefine\tnone\t(unsure of "),
              std::string::npos);
}

}  // namespace
}  // namespace lodmatch
