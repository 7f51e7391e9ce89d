/*
 * Follows a default configuration from alignment entries to the written file. bestEntryPerSource
 * picks an entry for each source predicate, comparisonsFromAlignment turns the picked ones into
 * comparisons, and makeDefaultConfiguration is then run on an alignment file and its output read
 * back.
 */
#include "matching/default_configuration.h"

#include <gtest/gtest.h>

#include "matching/configuration_file.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

TEST(DefaultConfiguration, OneComparisonPerSourceFromItsBestEntry) {
    struct Case {
        std::vector<AlignmentEntry> entries;
        std::vector<Comparison> expected;
    };
    // Equal scores keep the earlier entry, 7 before 8 at 0.6. Comparisons follow the first
    // appearance of a source, so 5 precedes 3.
    const std::vector<Case> cases = {
        {{{3, 7, 0, 0, 0.6f}, {3, 8, 0, 0, 0.9f}}, {{3, 8, 9}}},
        {{{3, 7, 0, 0, 0.6f}, {3, 8, 0, 0, 0.6f}}, {{3, 7, 9}}},
        {{{3, 7, 0, 0, 0.6f}, {3, 9, 1, 0, 0.9f}}, {}},  // the numeric entry wins, no comparison
        {{{5, 1, 0, 0, 0.2f}, {3, 2, 0, 0, 0.5f}, {5, 4, 0, 0, 0.7f}}, {{5, 4, 9}, {3, 2, 9}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(comparisonsFromAlignment(bestEntryPerSource(c.entries)), c.expected);
    }
}

TEST(DefaultConfiguration, WritesTheFileWithTheFilteringRatio) {
    testing::TemporaryDirectory directory;
    writeAlignmentFile(directory.file("a.align"),
                       {{{0, 1, 0, 0, 0.5f}, {2, 3, 0, 0, 0.4f}, {4, 4, 3, 0, 1.0f}}, {{}, {}}});
    SystemParameters parameters;
    parameters.align = directory.file("a.align");
    parameters.output = directory.path() + "/";
    parameters.name = "run";
    parameters.filtering = 0.9f;
    makeDefaultConfiguration(parameters);
    const std::string path = directory.file("run.config.default");
    // Two comparisons: 104 + 4 + 24 + 4 + 8 + 4 + 8 = 156. The third entry adds none despite its
    // score of 1.0.
    EXPECT_EQ(fileSize(path), 156);
    Configuration configuration;
    readConfiguration(path, configuration);
    EXPECT_EQ(configuration.kind, (ConfigurationKind{1, 0, 0, 0}));
    EXPECT_EQ(configuration.features, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(configuration.filteringRatio, 0.9f);
    EXPECT_EQ(configuration.threshold, 0.0f);
}

}  // namespace
}  // namespace lodmatch
