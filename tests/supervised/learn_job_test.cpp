/*
 * Runs the learn job end to end on small generated repositories and checks what it prints, writes
 * and refuses. The fixture builds the repositories and keeps the parameters that lead to them; a
 * test calls writeLabels before it learns, or sets a label file of its own. The jobs hand results
 * on through files named after parameters.name: learning leaves a model and its links, and later
 * auto runs read that model under another name so that both results can be compared. Fold
 * assignment is tested separately, without files.
 */
#include "supervised/learn_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/binary_io.h"
#include "base/failure.h"
#include "filtering/result_file.h"
#include "matching/configuration_file.h"
#include "repository/subject_names.h"
#include "supervised/configuration_model.h"
#include "supervised/learned_model.h"
#include "supervised/learning_folds.h"
#include "tests/support/capture_output.h"
#include "tests/support/people_repositories.h"
#include "tests/support/temporary_directory.h"
#include "unsupervised/auto_job.h"

namespace lodmatch {
namespace {

TEST(LearningFolds, EachLabelledSourceInOneFoldAndRepeatable) {
    LabelSet labels;
    for (int32_t s = 0; s < 23; ++s) {
        labels.insert(makePairKey(s, s + 100));
        // Sources 0, 4, 8, 12, 16 and 20 get a second link, which makes 29 labels but still 23
        // sources.
        if (s % 4 == 0) labels.insert(makePairKey(s, s + 200));  // a source with two links
    }
    // The result is keyed by source, so both links of a source share a fold and cannot be split
    // between learning and validation.
    const HashMap<int32_t, int32_t> folds = assignFolds(labels, 5, 7);
    ASSERT_EQ(folds.size(), 23u);  // every labelled source, once
    std::vector<int> sizes(5, 0);
    for (const auto& [source, fold] : folds) {
        ASSERT_GE(fold, 0);
        ASSERT_LT(fold, 5);
        ++sizes[static_cast<std::size_t>(fold)];
    }
    // 23 sources over 5 folds can only be 5, 5, 5, 4 and 4 when the sizes differ by at most one.
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()) -
                  *std::min_element(sizes.begin(), sizes.end()),
              1);
    EXPECT_EQ(assignFolds(labels, 5, 7), folds);
    EXPECT_NE(assignFolds(labels, 5, 8), folds);
}

struct LearnJobTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    // Built from `directory`, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    SystemParameters parameters = testing::buildPeopleRepositories(directory);

    // Not part of the fixture's construction, so a test can point parameters.label at a file of
    // its own instead.
    void writeLabels() { parameters.label = testing::writePeopleLabels(directory, parameters); }
};

TEST_F(LearnJobTest, CrossValidatesAndLinksTheWholeData) {
    writeLabels();
    std::string printed;
    printed = testing::capturedOutput([&] { runLearn({{"folds", "5"}}, parameters); });
    EXPECT_NE(printed.find("boosted-trees\tprecision"), std::string::npos) << printed;
    // Without cardinality= and candidates= the labels choose them, and the run says so.
    EXPECT_NE(printed.find("\ncardinality\t"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\ncandidates\t10 a source"), std::string::npos) << printed;
    const std::string stem = directory.file("people");
    for (const char* suffix :
         {".align", ".block", ".score", ".result", ".learn.tsv", ".booster.json", ".learned"}) {
        EXPECT_TRUE(fileExists(stem + suffix)) << suffix;
    }
    // Learn also compared 20 candidates a source before keeping 10: the block file is the 10's.
    SystemParameters ten = parameters;
    // The new name sends this run's files to ten.*, so the learn job's people.* files stay as they
    // were for the checks that follow.
    ten.name = "ten";
    testing::capturedOutput([&] { runAuto({{"candidates", "10"}}, ten); });
    EXPECT_EQ(readWholeFile(stem + ".block"), readWholeFile(directory.file("ten.block")));
    EXPECT_NE(printed.find("boosted-trees+weight\tprecision"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nchosen\tboosted-trees"), std::string::npos) << printed;
    // One line per fold and kind of trees after the header, each fold's F-measure high on
    // such easy data.
    std::ifstream tsv(stem + ".learn.tsv");
    std::string line;
    std::getline(tsv, line);
    int folds = 0;
    while (std::getline(tsv, line)) {
        ++folds;
        // Takes the last column but one: the inner cut drops everything from the last tab on, and
        // what follows the last remaining tab is the figure. A line ending in "\t0.95\t12" gives
        // 0.95.
        const double fmeasure =
            std::stod(line.substr(0, line.rfind('\t'))
                          .substr(line.substr(0, line.rfind('\t')).rfind('\t') + 1));
        EXPECT_GE(fmeasure, 0.8) << line;
    }
    // Five folds times two kinds of trees, with and without the unsupervised weight.
    EXPECT_EQ(folds, 10);
    const LabelSet labels = readLabelFile(parameters.label);
    int correct = 0;
    const std::vector<ScoredPair> links = readResultFile(stem + ".result");
    for (const ScoredPair& link : links) correct += labels.contains(link.key) ? 1 : 0;
    EXPECT_GE(correct, 45);
    // `correct` counts a subset of the links, so the unsigned subtraction cannot wrap below zero.
    EXPECT_LE(links.size() - correct, 3u);

    // The same seed, the same figures.
    const std::string first = testing::readText(stem + ".learn.tsv");
    // The second run writes over the same files, so the first table had to be read into memory
    // beforehand.
    testing::capturedOutput([&] { runLearn({{"folds", "5"}}, parameters); });
    EXPECT_EQ(testing::readText(stem + ".learn.tsv"), first);
}

// job=auto model=FILE applies the learned classifier: on the data it learned from, the links
// are the learn job's own.
TEST_F(LearnJobTest, AutoAppliesTheLearnedModel) {
    writeLabels();
    testing::capturedOutput([&] { runLearn({}, parameters); });
    const std::string learned = directory.file("people.learned");
    SystemParameters applied = parameters;
    // Without another name the auto run would write its links over people.result, and the
    // comparison below would hold the file against itself.
    applied.name = "applied";
    testing::capturedOutput([&] { runAutoWithLearnedModel({{"model", learned}}, applied); });
    EXPECT_EQ(testing::readText(directory.file("applied.result")),
              testing::readText(directory.file("people.result")));

    // A model naming a classifier elsewhere, or missing lines, is refused; so is one whose
    // classifier reads other inputs than its file says (applying it fails instead of reading
    // the rows as other features).
    const std::string text = testing::readText(learned);
    // Which of the two kinds of trees was chosen depends on the data, so the test looks it up and
    // then builds the opposite claim.
    const bool weighted = text.find("\ninputs\t") != std::string::npos;
    // If the file has an inputs line, it is cut out: the search for its end starts one past the
    // newline before it, and the kept tail begins with the newline after it, so the neighbouring
    // lines stay apart. If there is none, one is put in front of the first comparison line.
    testing::writeText(directory.file("switched.learned"),
                       weighted ? text.substr(0, text.find("\ninputs\t")) +
                                      text.substr(text.find('\n', text.find("\ninputs\t") + 1))
                                : text.substr(0, text.find("\ncomparison\t")) +
                                      "\ninputs\tcomparisons and unsupervised weight" +
                                      text.substr(text.find("\ncomparison\t")));
    // The altered file must still read well and claim the opposite inputs. Only then does the
    // failure below come from applying the classifier and not from parsing the file.
    EXPECT_EQ(readLearnedModel(directory.file("switched.learned")).unsupervisedWeight, !weighted);
    applied.name = "switched";
    try {
        testing::capturedOutput([&] {
            runAutoWithLearnedModel({{"model", directory.file("switched.learned")}}, applied);
        });
        ADD_FAILURE() << "a classifier given other inputs was applied";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.exitCode(), 1);
    }
    // In order: a classifier path that leads out of the model's directory, a file that stops
    // before its threshold line, and an inputs line with an unknown value. All three must fail
    // while the file is read, before anything is applied.
    for (const std::string& damaged :
         {std::string("classifier\t../people.booster.json\n") + text.substr(text.find("threshold")),
          text.substr(0, text.find("threshold")),
          text.substr(0, text.find("\ncomparison\t")) + "\ninputs\tsomething else" +
              text.substr(text.find("\ncomparison\t"))}) {
        testing::writeText(directory.file("damaged.learned"), damaged);
        try {
            readLearnedModel(directory.file("damaged.learned"));
            ADD_FAILURE() << damaged;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.exitCode(), 1);
        }
    }
}

// algorithm= adds a clearn search as a second model: its folds in the table and the file, its
// summary, and which model the validation folds chose.
TEST_F(LearnJobTest, SearchesAConfigurationBesideTheTrees) {
    writeLabels();
    parameters.algorithm = algorithmNaive;
    const std::string printed = testing::capturedOutput([&] {
        runLearn({{"folds", "4"}, {"algorithm", "naive"}}, parameters);
    });
    EXPECT_NE(printed.find("naive\tprecision"), std::string::npos) << printed;
    EXPECT_NE(printed.find("chosen\t"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("goal:"), std::string::npos) << "the search prints nothing itself";
    const std::string tsv = testing::readText(directory.file("people.learn.tsv"));
    int naiveRows = 0;
    // The leading newline makes this count only rows whose first column is exactly "naive". The
    // header comes first, so even the first data row has a newline before it.
    for (std::size_t at = tsv.find("\nnaive\t"); at != std::string::npos;
         at = tsv.find("\nnaive\t", at + 1)) {
        ++naiveRows;
    }
    // One row for each of the four folds asked for.
    EXPECT_EQ(naiveRows, 4) << tsv;
}

// A model holding a searched configuration: job=auto model= scores with the configuration
// and keeps its links by the configuration's own rule; a configuration of another width is
// refused.
TEST_F(LearnJobTest, AutoAppliesALearnedConfiguration) {
    writeLabels();
    testing::capturedOutput([&] { runLearn({}, parameters); });
    // The learned model supplies the comparison list. The hand-made configuration reuses its
    // length, so the two agree on the number of columns.
    const LearnedModel trees = readLearnedModel(directory.file("people.learned"));
    Configuration configuration =
        makeKindConfiguration(columnComparisons(trees.comparisons.size()), 1.0f, kindFromCode(0));
    // Names each comparison column once as a feature, so all of them enter the configuration's
    // score.
    for (std::size_t c = 0; c < trees.comparisons.size(); ++c) {
        configuration.features.push_back(static_cast<int32_t>(c));
    }
    writeConfiguration(configuration, directory.file("sum.config"));
    LearnedModel summed;
    // Only the bare file name is given; the configuration lies in the same directory as the
    // .learned file.
    summed.configuration = "sum.config";
    summed.comparisons = trees.comparisons;
    writeLearnedModel(directory.file("sum.learned"), summed, "");
    SystemParameters applied = parameters;
    applied.name = "summed";
    testing::capturedOutput([&] {
        runAutoWithLearnedModel({{"model", directory.file("sum.learned")}}, applied);
    });
    const LabelSet labels = readLabelFile(parameters.label);
    int correct = 0;
    const std::vector<ScoredPair> links = readResultFile(directory.file("summed.result"));
    for (const ScoredPair& link : links) correct += labels.contains(link.key) ? 1 : 0;
    EXPECT_GE(correct, 45);

    // Writes a configuration of two columns over the good one, while sum.learned still lists all
    // of its comparisons, so the widths no longer agree.
    writeConfiguration(makeKindConfiguration(columnComparisons(2), 1.0f, kindFromCode(0)),
                       directory.file("sum.config"));
    EXPECT_THROW(testing::capturedOutput([&] {
                     runAutoWithLearnedModel({{"model", directory.file("sum.learned")}}, applied);
                 }),
                 Failure);
}

TEST_F(LearnJobTest, TooFewLabelsAndBadSettingsAreRefused) {
    testing::writeText(directory.file("few.labels"), "0\t0\n1\t1\n");
    parameters.label = directory.file("few.labels");
    EXPECT_THROW(testing::capturedOutput([&] { runLearn({}, parameters); }), Failure);
    try {
        // An unknown search is a bad setting and ends with exit code 2, where the unusable model
        // files above end with 1.
        runLearn({{"algorithm", "fastest"}}, parameters);  // an unknown search
        ADD_FAILURE() << "algorithm=fastest accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.exitCode(), 2);
    }
    // Each map holds a single option, so begin()->first names the one at fault in the message. The
    // values are a fold count too small, text for a number, a negative seed, no rounds and an
    // unsupported cardinality.
    for (const OptionMap& options :
         {OptionMap{{"folds", "2"}}, OptionMap{{"folds", "x"}}, OptionMap{{"seed", "-1"}},
          OptionMap{{"rounds", "0"}}, OptionMap{{"cardinality", "1:2"}}}) {
        try {
            readLearnSettings(options);
            ADD_FAILURE() << options.begin()->first << " accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.exitCode(), 2) << options.begin()->first;
        }
    }
}

}  // namespace
}  // namespace lodmatch
