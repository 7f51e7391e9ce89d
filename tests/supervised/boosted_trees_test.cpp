#include "supervised/boosted_trees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/failure.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// Rows of three comparison values; a match when the first is high and the second not low.
// The third is noise, and a tenth of the second values are missing (NaN).
void generate(uint32_t seed, std::size_t count, FeatureRows& rows, std::vector<float>& labels) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    rows.columns = 3;
    for (std::size_t i = 0; i < count; ++i) {
        const float a = unit(generator);
        const float b = unit(generator);
        const bool missing = i % 10 == 0;
        rows.values.push_back(a);
        rows.values.push_back(missing ? std::nanf("") : b);
        rows.values.push_back(unit(generator));
        labels.push_back(a > 0.7f && (missing || b > 0.3f) ? 1.0f : 0.0f);
    }
}

TEST(BoostedTrees, LearnsARuleAndKeepsItThroughTheFile) {
    FeatureRows training, test;
    std::vector<float> trainingLabels, testLabels;
    generate(1, 3000, training, trainingLabels);
    generate(2, 1000, test, testLabels);
    TreeSettings settings;
    settings.rounds = 30;
    const BoostedTrees model = BoostedTrees::train(training, trainingLabels, settings);
    const std::vector<float> predicted = model.predict(test);
    ASSERT_EQ(predicted.size(), testLabels.size());
    int right = 0;
    for (std::size_t i = 0; i < predicted.size(); ++i)
        right += (predicted[i] >= 0.5f) == (testLabels[i] == 1.0f) ? 1 : 0;
    EXPECT_GE(right, 970);

    // The same seed learns the same trees; a saved model predicts the same values.
    EXPECT_EQ(BoostedTrees::train(training, trainingLabels, settings).predict(test), predicted);
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("model.json");
    model.save(path);
    EXPECT_EQ(BoostedTrees::load(path).predict(test), predicted);

    // Rows of another width would be read as other features: refused, narrower or wider.
    for (int32_t columns : {2, 4}) {
        FeatureRows other{std::vector<float>(static_cast<std::size_t>(columns) * 5, 0.5f), columns};
        EXPECT_THROW(model.predict(other), Failure) << columns;
    }
}

TEST(BoostedTrees, RefusesNothingToLearnAndDamagedFiles) {
    EXPECT_THROW(BoostedTrees::train(FeatureRows{{}, 3}, {}, TreeSettings{}), Failure);
    testing::TemporaryDirectory directory;
    testing::writeText(directory.file("model.json"), "{\"learner\": [");
    EXPECT_THROW(BoostedTrees::load(directory.file("model.json")), Failure);
    EXPECT_THROW(BoostedTrees::load(directory.file("missing.json")), Failure);
}

}  // namespace
}  // namespace lodmatch
