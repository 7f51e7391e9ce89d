/*
 * Exercises cutting subject ids into training, validation and test parts, first on in-memory
 * values and then through the whole job. prepareSplit sorts the ids into labelled and unlabelled
 * lists inside a DataSplit, and nextSplit fills the three parts from them, so prepareSplit has to
 * run first and one object carries the state from cut to cut. The job tests build a small
 * repository on disk, run runSplit and judge it by the files it leaves behind.
 */
#include "labels/data_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/failure.h"
#include "labels/split_job.h"
#include "repository/record_file_writer.h"
#include "repository/repository_format.h"
#include "repository/repository_info.h"
#include "tests/support/corruption_sweep.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// Labels for source ids 0..labelled-1 in a repository of `subjects` subjects.
LabelSet labelsFor(int32_t labelled) {
    LabelSet labels;
    for (int32_t s = 0; s < labelled; ++s) labels.insert(makePairKey(s, s + 1000));
    return labels;
}

// Takes its argument by value, so the caller's part keeps the order that nextSplit gave it.
std::vector<int32_t> sorted(std::vector<int32_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(PartMask, FromFoldWords) {
    // Bits add up: "training+validation" gives 1 + 2 = 3 and "test,training" gives 4 + 1 = 5,
    // whatever the separator or order. Case matters, so "Training" gives 0.
    const std::vector<std::pair<std::string, PartMask>> cases = {
        {"training", 1}, {"validation", 2},    {"testing", 4},  {"training+validation", 3},
        {"all", 0},      {"test,training", 5}, {"Training", 0},
    };
    for (const auto& [words, mask] : cases) EXPECT_EQ(partMaskFromWords(words), mask) << words;
}

// The counts fit a cut made in each group apart. Test takes 2 of 10 labelled and 18 of 90
// unlabelled ids; training then takes 0.8 of the remaining 8 and 72, rounded down to 6 and 57;
// validation keeps the other 2 and 15.
TEST(DataSplit, RandomCutCounts) {
    DataSplit split;
    prepareSplit(split, labelsFor(10), 100, 0.8f, 0.2f, -1);
    EXPECT_EQ(split.labelledIds.size(), 10u);
    EXPECT_EQ(split.unlabelledIds.size(), 90u);
    nextSplit(split);
    EXPECT_EQ(split.training.size(), 63u);  // 6 labelled + 57 unlabelled
    EXPECT_EQ(split.validation.size(), 17u);
    EXPECT_EQ(split.test.size(), 20u);
    // Labelled ids come first in every part.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_LT(split.training[i], 10);
    // The joined parts, once sorted, must equal 0 to 99 exactly, which catches both a lost id and
    // one placed in two parts.
    std::vector<int32_t> all = split.training;
    all.insert(all.end(), split.validation.begin(), split.validation.end());
    all.insert(all.end(), split.test.begin(), split.test.end());
    std::vector<int32_t> everyId(100);
    for (int32_t i = 0; i < 100; ++i) everyId[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(sorted(all), everyId);
}

TEST(DataSplit, FoldsAreDisjointAndTheLastTakesTheRest) {
    DataSplit split;
    prepareSplit(split, labelsFor(10), 10, 0.8f, 0.2f, 3);
    std::vector<int32_t> tested;
    // 10 / 3 rounds down to 3, so the first two folds test 3 ids and the last tests 4. Each
    // nextSplit call moves on to the next fold.
    for (std::size_t expected : {3u, 3u, 4u}) {
        nextSplit(split);
        EXPECT_EQ(split.test.size(), expected);
        EXPECT_EQ(split.training.size() + split.validation.size(), 10 - expected);
        tested.insert(tested.end(), split.test.begin(), split.test.end());
    }
    EXPECT_EQ(sorted(tested), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(DataSplit, SelectPartsAndFileRoundTrip) {
    testing::TemporaryDirectory directory;
    DataSplit split;
    split.training = {1, 2};
    split.validation = {3};
    split.test = {4, 5, 6};
    EXPECT_TRUE(selectParts(split, 0).empty());
    EXPECT_EQ(selectParts(split, allParts), (SubjectIdSet{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(selectParts(split, validationPart | testPart), (SubjectIdSet{3, 4, 5, 6}));

    const std::string path = directory.file("split");
    writeSplitFile(split, path);
    // Three four-byte counts and six four-byte ids make 36 bytes. The labelled and unlabelled
    // lists are not stored, so they come back empty.
    EXPECT_EQ(fileSize(path), 4 * (3 + 6));
    const DataSplit read = readSplitFile(path);
    EXPECT_EQ(read.training, split.training);
    EXPECT_EQ(read.validation, split.validation);
    EXPECT_EQ(read.test, split.test);
    EXPECT_TRUE(read.labelledIds.empty());

    const ByteBuffer good = *readWholeFile(path);
    testing::expectEveryTruncationFails(path, good, [](const std::string& p) { readSplitFile(p); });
    // Offset 0 holds the training count. A negative count and one far beyond the 36 bytes present
    // must both be refused.
    testing::expectCorruptionFails(
        path, good, 0, int32_t{-1}, [](const std::string& p) { readSplitFile(p); },
        "negative training count");
    testing::expectCorruptionFails(
        path, good, 0, int32_t{0x7FFFFFFF}, [](const std::string& p) { readSplitFile(p); },
        "huge training count");
}

struct SplitJobTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    SystemParameters parameters;
    void SetUp() override {
        writeRepositoryInfo(directory.path(), {20, 0, 0, 0, 2});
        std::filesystem::create_directories(directory.file("index"));
        RecordFileWriter subjects(repositoryFilePath(directory.path(), "spo"),
                                  repositoryIndexPath(directory.path(), "spo"));
        // Twenty empty records agree with the 20 in the repository info; the count test below
        // depends on this number.
        for (int i = 0; i < 20; ++i) subjects.add({});
        subjects.commit();
        testing::writeText(directory.file("labels"), "0\t5\n1\t6\n2\t7\n3\t8\n");
        parameters.src = directory.path();
        parameters.label = directory.file("labels");
        // The trailing slash makes the output a folder prefix, so the split files land where
        // splitFiles looks.
        parameters.output = directory.path() + "/";
    }
    std::size_t splitFiles() {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
            // The bool adds 0 or 1. Folders match too, and entries inside them are not visited.
            count += entry.path().filename().string().starts_with("unnamed_");
        }
        return count;
    }
};

TEST_F(SplitJobTest, WritesRepeatFilesNamedByTheirSettings) {
    EXPECT_EQ(splitFileName(parameters, 0), "unnamed_-1_0.80_0.20_000");
    runSplit(parameters, 0);
    EXPECT_EQ(splitFiles(), 0u);
    runSplit(parameters, 3);
    EXPECT_EQ(splitFiles(), 3u);
    // Repeats are numbered from 0, so 002 is the last of three.
    const DataSplit split = readSplitFile(directory.file("unnamed_-1_0.80_0.20_002"));
    EXPECT_EQ(split.training.size() + split.validation.size() + split.test.size(), 20u);

    // Two folds print as 02 where the random cut prints -1, so this run cannot overwrite the files
    // above.
    parameters.folds = 2;
    runSplit(parameters, 2);
    EXPECT_TRUE(fileExists(directory.file("unnamed_02_0.80_0.20_001")));
}

TEST_F(SplitJobTest, SubjectCountIsCheckedAgainstTheIndex) {
    writeRepositoryInfo(directory.path(), {1000000000, 0, 0, 0, 2});  // damaged: 20 are there
    EXPECT_THROW(runSplit(parameters, 1), Failure);
    EXPECT_EQ(splitFiles(), 0u);
}

TEST_F(SplitJobTest, WritesAllFilesOfASetOrNone) {
    // The third file cannot be put in place: a folder of the user's holds its name.
    std::filesystem::create_directories(directory.file("unnamed_-1_0.80_0.20_002/kept"));
    // Five repeats would be numbered 000 to 004. The names before and after the blocked 002 must
    // all be absent after the failure.
    EXPECT_THROW(runSplit(parameters, 5), Failure);
    EXPECT_EQ(splitFiles(), 1u);  // only the folder
    EXPECT_TRUE(std::filesystem::is_directory(directory.file("unnamed_-1_0.80_0.20_002/kept")));
}

TEST_F(SplitJobTest, MeaninglessCountsAreUsageErrors) {
    struct Case {
        int32_t folds;
        int32_t repeat;
    };
    // In turn: no folds, a negative count other than the -1 of a random cut, a negative repeat,
    // and more repeats than there are folds.
    for (const Case& c : std::vector<Case>{{0, 1}, {-2, 1}, {-1, -1}, {3, 4}}) {
        parameters.folds = c.folds;
        try {
            runSplit(parameters, c.repeat);
            ADD_FAILURE() << c.folds << " " << c.repeat;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.exitCode(), exitUsageError);
        }
    }
}

}  // namespace
}  // namespace lodmatch
