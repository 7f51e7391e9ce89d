/*
 * Checks how a Configuration is built, used for scoring, printed and stored. A configuration goes
 * from a maker through writeConfiguration to a file and back through readConfiguration, which has
 * to return equal values or throw Failure. scoreEntry is tried apart from files, on hand-made
 * entries. Kinds are set by numeric code, so the other tests lean on the code mapping.
 */
#include "matching/configuration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/failure.h"
#include "matching/configuration_file.h"
#include "tests/support/corruption_sweep.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// Source predicate, target predicate and function number. The byte offsets used below rest on
// there being three comparisons; a fourth would move what follows them.
const std::vector<Comparison> threeComparisons = {{0, 0, 9}, {1, 2, 9}, {3, 1, 2}};

TEST(ConfigurationKind, CodesAndNames) {
    for (int32_t code = 0; code < configurationKindCount; ++code) {
        EXPECT_EQ(kindCode(kindFromCode(code)), code);
    }
    // A name does not identify a kind: 4 and 6 both give LBA, 12 and 14 both give QBA, so it
    // cannot be turned back into a code.
    const std::vector<std::pair<int32_t, std::string>> names = {
        {0, "LS"},   {3, "LAW"}, {4, "LBA"},  {5, "LBW"},  {6, "LBA"},
        {7, "LBAW"}, {8, "QS"},  {12, "QBA"}, {14, "QBA"}, {15, "QBAW"}};
    for (const auto& [code, name] : names) EXPECT_EQ(kindName(kindFromCode(code)), name) << code;
}

// Values that do not count are dropped before the rest are combined. Squaring comes before
// summing: 0.5 and 0.25 give 0.25 + 0.0625 = 0.3125 for code 8. With no counted value an averaging
// kind gives 0 and not 0 / 0.
TEST(ScoreEntry, CombinationRules) {
    struct Case {
        int32_t code;
        std::vector<float> values;
        std::vector<float> thresholds;
        float weight;
        float expected;
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {0, {0.5f, -1, 0.25f}, {0, 0, 0}, 1, 0.75f},    // LS: -1 does not count
        {2, {0.5f, -1, 0.25f}, {0, 0, 0}, 1, 0.375f},   // LA: two counted
        {8, {0.5f, -1, 0.25f}, {0, 0, 0}, 1, 0.3125f},  // QS
        {2, {0.5f, 0, nan}, {0, 0, 0}, 1, 0.25f},       // a 0 counts and lowers the average
        {4, {0.5f, 0.2f}, {0.4f, 0.4f}, 1, 0.5f},       // thresholded: 0.2 is below 0.4
        {1, {0.8f}, {0}, 0.5f, 0.4f},                   // weighted
        {1, {0.0f}, {0}, 0.5f, 0.0f},                   // sum 0: no weighting
        {3, {-1, -1}, {0, 0}, 0.5f, 0.0f},              // nothing counted
    };
    for (const Case& c : cases) {
        Configuration configuration;
        configuration.kind = kindFromCode(c.code);
        configuration.featureThresholds = c.thresholds;
        for (std::size_t f = 0; f < c.values.size(); ++f) {
            configuration.features.push_back(static_cast<int32_t>(f));
        }
        ScoreEntryEx entry{0, 0, c.weight, c.values};
        EXPECT_FLOAT_EQ(scoreEntry(configuration, entry), c.expected) << "kind " << c.code;
    }
}

TEST(ConfigurationFile, RoundTripAndLayout) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("c.config");
    Configuration written = makeConfiguration(threeComparisons);
    writeConfiguration(written, path);
    const ByteBuffer bytes = *readWholeFile(path);
    // 16 kind + 4 threshold + 4 ratio + 80 results + 4 + 36 comparisons + 4 + 12 thresholds + 4 +
    // 12 features = 176.
    ASSERT_EQ(bytes.size(), 176u);
    ByteCursor tail(std::span<const std::byte>(bytes).last(12), path);
    EXPECT_EQ(readI32(tail), 0);
    EXPECT_EQ(readI32(tail), 1);
    EXPECT_EQ(readI32(tail), 2);

    written.kind = kindFromCode(13);
    written.threshold = 0.25f;
    written.filteringRatio = 0.9f;
    // Order matters: 2 before 0 must come back unsorted. With two features the file has 172 bytes,
    // 4 fewer than the one it replaces.
    written.features = {2, 0};
    written.featureThresholds = {0.1f, 0.2f, 0.3f};
    written.trainingResult = {10, 8, 6, 0.6f, 0.75f, 0.66f, 0};
    written.validationResult = {5, 4, 3, 0.6f, 0.75f, 0.5f, 0};
    writeConfiguration(written, path);
    Configuration read;
    readConfiguration(path, read);
    EXPECT_EQ(read.kind, written.kind);
    EXPECT_EQ(read.threshold, 0.25f);
    EXPECT_EQ(read.filteringRatio, 0.9f);
    EXPECT_EQ(read.features, written.features);
    EXPECT_EQ(read.featureThresholds, written.featureThresholds);
    EXPECT_EQ(read.comparisons, written.comparisons);
    // The two results differ in the fields looked at, 6 against 3 and 0.66 against 0.5, so
    // exchanging them would show.
    EXPECT_EQ(read.trainingResult.correctCount, 6);
    EXPECT_EQ(read.validationResult.fMeasure, 0.5f);
}

TEST(ConfigurationFile, DamagedFilesAreRejected) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("c.config");
    writeConfiguration(makeConfiguration(threeComparisons), path);
    const ByteBuffer good = *readWholeFile(path);
    Configuration read;
    testing::expectEveryTruncationFails(path, good,
                                        [&](const std::string& p) { readConfiguration(p, read); });
    struct Corruption {
        const char* label;
        std::size_t offset;
        int32_t value;
    };
    // A count of 2 thresholds contradicts three comparisons and would move the feature count to
    // offset 156, into the third threshold. Feature 3 is one past the last index, and 1000
    // comparisons would need 12,000 bytes.
    const std::vector<Corruption> corruptions = {
        {"combination", 0, 3},
        {"thresholded flag", 4, 2},
        // kind 0..15, threshold 16, ratio 20, results 24..103, n 104, comparisons 108..143,
        // m 144, thresholds 148..159, k 160, features 164..175
        {"function", 108 + 8, 10},
        {"negative function", 108 + 8, -1},
        {"threshold count", 144, 2},
        {"feature", 164, 3},
        {"comparison count", 104, 1000},
    };
    for (const Corruption& c : corruptions) {
        // Start from the good bytes again, so that one wrong number alone causes the failure.
        ByteBuffer bad = good;
        std::memcpy(bad.data() + c.offset, &c.value, sizeof(int32_t));
        testing::writeBytes(path, bad);
        EXPECT_THROW(readConfiguration(path, read), Failure) << c.label;
    }
    EXPECT_THROW(readConfiguration(directory.file("missing"), read), Failure);
}

// Without features the field disappears together with its comma, so the line has 8 columns and not
// 9.
TEST(ConfigurationText, WithAndWithoutFeatures) {
    Configuration configuration = makeKindConfiguration(threeComparisons, 1.0f, kindFromCode(11));
    configuration.features = {0, 3};
    configuration.threshold = 0.5f;
    EXPECT_EQ(configurationText(configuration),
              "QAW,0_3,0.500000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000");
    configuration.features.clear();
    configuration.kind = kindFromCode(0);
    configuration.threshold = 0;
    EXPECT_EQ(configurationText(configuration),
              "LS,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000");
}

// makeConfiguration gives a feature and a zero threshold per comparison; makeKindConfiguration
// leaves the features for the caller to choose.
TEST(Configuration, MakersAndCopies) {
    const Configuration all = makeConfiguration(threeComparisons);
    EXPECT_EQ(all.features, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(all.featureThresholds, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(all.filteringRatio, 1.0f);
    EXPECT_EQ(kindCode(all.kind), 0);

    const Configuration none = makeKindConfiguration(threeComparisons, 0.8f, kindFromCode(7));
    EXPECT_TRUE(none.features.empty());
    EXPECT_EQ(none.filteringRatio, 0.8f);
    EXPECT_EQ(kindCode(none.kind), 7);

    Configuration copy = copyConfiguration(all);
    copy.features.push_back(0);
    EXPECT_EQ(all.features.size(), 3u);
}

}  // namespace
}  // namespace lodmatch
