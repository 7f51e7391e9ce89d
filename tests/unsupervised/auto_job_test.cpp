#include "unsupervised/auto_job.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "builder/repository_builder.h"
#include "builder/subject_names.h"
#include "filtering/result_file.h"
#include "tests/support/capture_output.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// Two tables of people: the target holds the first 50 of the 60 source people, rows shuffled,
// with a typo in every third name and some years missing; the last 10 source people have no
// partner.
struct AutoJobTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    SystemParameters parameters;

    void SetUp() override {
        const std::vector<std::string> first = {"anna",  "boris", "clara", "dmitri", "elena",
                                                "felix", "greta", "hugo",  "irene",  "jonas"};
        const std::vector<std::string> last = {"smith", "novak",    "garcia", "muller",
                                               "rossi", "kowalski", "dubois"};
        const std::vector<std::string> cities = {"berlin", "paris",  "madrid", "rome",
                                                 "vienna", "prague", "lisbon", "oslo"};
        std::ostringstream source, target;
        source << "id,name,city,born\n";
        target << "key,name,town,born\n";
        std::mt19937 generator(11);
        std::vector<int> order;
        for (int i = 0; i < 60; ++i) {
            const std::string name = first[i % 10] + " " + last[(i * 3 + i / 10) % 7];
            const std::string city = cities[(i * 5 + 1) % 8];
            const int born = 1940 + (i * 7) % 60;
            source << "s" << i << "," << name << "," << city << "," << born << "\n";
            if (i < 50) order.push_back(i);
        }
        std::shuffle(order.begin(), order.end(), generator);
        for (int i : order) {
            std::string name = first[i % 10] + " " + last[(i * 3 + i / 10) % 7];
            if (i % 3 == 0) std::swap(name[1], name[2]);
            const std::string born = i % 4 == 0 ? "" : std::to_string(1940 + (i * 7) % 60);
            target << "t" << i << ",\"" << name << "\"," << cities[(i * 5 + 1) % 8] << "," << born
                   << "\n";
        }
        testing::writeText(directory.file("people_a.csv"), source.str());
        testing::writeText(directory.file("people_b.csv"), target.str());
        for (const auto& [table, id] :
             {std::pair{"people_a", "id"}, std::pair{"people_b", "key"}}) {
            BuildOptions options;
            options.inputs = {directory.file(std::string(table) + ".csv")};
            options.output = directory.file(table);
            options.table.id = id;
            testing::capturedOutput([&] { buildRepository(options); });
        }
        parameters.src = directory.file("people_a");
        parameters.trg = directory.file("people_b");
        parameters.output = directory.path() + "/";
        parameters.name = "people";
        parameters.thread = 2;
    }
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
          OptionMap{{"candidates", "0"}}, OptionMap{{"threshold", "high"}}}) {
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
}

}  // namespace
}  // namespace lodmatch
