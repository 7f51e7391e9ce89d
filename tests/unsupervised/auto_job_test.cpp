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
    SystemParameters parameters = testing::buildPeopleRepositories(directory);
};

TEST_F(AutoJobTest, LinksPartnersAndLeavesTheRestAlone) {
    testing::capturedOutput([&] { runAuto({}, parameters); });
    const std::string stem = directory.file("people");
    for (const char* suffix : {".align", ".block", ".score", ".result", ".model"}) {
        EXPECT_TRUE(fileExists(stem + suffix)) << suffix;
    }
    // Row ids give the truth: source row "s<i>" is target row "t<i>".
    const std::vector<std::string> sources = readSubjectNames(parameters.src);
    const std::vector<std::string> targets = readSubjectNames(parameters.trg);
    auto row = [](const std::string& iri) { return iri.substr(iri.find_last_of(':') + 2); };
    int correct = 0;
    const std::vector<ScoredPair> links = readResultFile(stem + ".result");
    for (const ScoredPair& link : links) {
        const std::string source = row(sources[static_cast<std::size_t>(pairSource(link.key))]);
        const std::string target = row(targets[static_cast<std::size_t>(pairTarget(link.key))]);
        EXPECT_LT(std::stoi(source), 50) << "source row " << source << " has no partner";
        correct += source == target ? 1 : 0;
    }
    EXPECT_GE(correct, 45);
    EXPECT_LE(links.size() - correct, 2u);
    EXPECT_NE(testing::readText(stem + ".model").find("comparison"), std::string::npos);
}

TEST(AutoSettings, BadValuesAreUsageErrors) {
    for (const OptionMap& options :
         {OptionMap{{"threshold", "1.5"}}, OptionMap{{"cardinality", "2:1"}},
          OptionMap{{"candidates", "0"}}, OptionMap{{"threshold", "high"}},
          OptionMap{{"refine", "forest"}}, OptionMap{{"refine", "trees"}, {"model", "m"}}}) {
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
    EXPECT_TRUE(readAutoSettings({{"refine", "trees"}}).refineWithTrees);
}

}  // namespace
}  // namespace lodmatch
