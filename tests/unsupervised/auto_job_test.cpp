/*
 * Runs the automatic linking job on two prepared repositories and checks its links and model file,
 * then checks separately how option texts become settings or usage errors.
 */
#include "unsupervised/auto_job.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "builder/repository_builder.h"
#include "filtering/result_file.h"
#include "repository/subject_names.h"
#include "tests/support/capture_output.h"
#include "tests/support/people_repositories.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

struct AutoJobTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    // Must stay below `directory`: members are initialised in declaration order, and this
    // initialiser uses the directory.
    SystemParameters parameters = testing::buildPeopleRepositories(directory);
};

TEST_F(AutoJobTest, LinksPartnersAndLeavesTheRestAlone) {
    testing::capturedOutput([&] { runAuto({}, parameters); });
    testing::expectPeopleLinked(parameters);
    const std::string stem = directory.file("people");
    EXPECT_NE(testing::readText(stem + ".model").find("comparison"), std::string::npos);
}

TEST(AutoSettings, BadValuesAreUsageErrors) {
    for (const OptionMap& options :
         {OptionMap{{"threshold", "1.5"}}, OptionMap{{"cardinality", "2:1"}},
          OptionMap{{"candidates", "0"}}, OptionMap{{"threshold", "high"}},
          OptionMap{{"refine", "forest"}}, OptionMap{{"refine", "trees"}, {"model", "m"}}}) {
        // ADD_FAILURE records an option set that was wrongly accepted and lets the loop go on to
        // the next; a rejected one must carry exit code 2.
        try {
            readAutoSettings(options);
            ADD_FAILURE() << options.begin()->first << " accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.exitCode(), 2);
        }
    }
    const AutoSettings settings =
        readAutoSettings({{"threshold", "0.8"}, {"cardinality", "n:m"}, {"candidates", "25"}});
    EXPECT_FLOAT_EQ(settings.threshold, 0.8f);
    EXPECT_EQ(settings.cardinality, Cardinality::manyToMany);
    EXPECT_EQ(settings.candidates, 25);
    EXPECT_FALSE(settings.refineWithTrees);
    // "trees" is valid by itself, so the last set in the loop above is refused for combining it
    // with "model".
    EXPECT_TRUE(readAutoSettings({{"refine", "trees"}}).refineWithTrees);
}

}  // namespace
}  // namespace lodmatch
