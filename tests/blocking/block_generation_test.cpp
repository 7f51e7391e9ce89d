#include "blocking/block_generation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "base/failure.h"
#include "blocking/block_file.h"
#include "blocking/blocking_job.h"
#include "repository/record_file_writer.h"
#include "repository/repository_format.h"
#include "repository/repository_records.h"
#include "repository/token_dictionary.h"
#include "tests/support/repository_fixture.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

using testing::PredicateSpec;

PredicateSpec withPostings(std::string name, std::vector<PostingList> postings) {
    PredicateSpec predicate;
    predicate.name = std::move(name);
    predicate.postings = std::move(postings);
    return predicate;
}

struct BlockGenerationTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    std::string sourceDirectory = directory.file("s");
    std::string targetDirectory = directory.file("t");
    std::string output = directory.file("out.block");

    // Source predicates 0 "name", 1 "title"; target predicates 0 "label", 1 "heading".
    void writeRepositories() {
        writeRepository(sourceDirectory,
                        testing::repositoryWithPredicates(
                            10, {withPostings("name", {{"ann", {7, 2}}, {"lee", {7}}, {"x", {5}}}),
                                 withPostings("title", {{"dr", {7, 4}}})}));
        writeRepository(targetDirectory,
                        testing::repositoryWithPredicates(
                            10, {withPostings("label", {{"ann", {1, 3}}, {"lee", {1}}, {"x", {9}}}),
                                 withPostings("heading", {{"dr", {1}}})}));
        clearTokenDictionary();
        buildTokenDictionary(sourceDirectory, targetDirectory);
    }

    // name~label over ann, lee, ann (repeated); title~heading over dr.
    Alignment alignment() const {
        return {{{0, 0, 0, 0, 1.0f}, {1, 1, 0, 0, 1.0f}, {0, 1, 3, 0, 1.0f}},
                {{tokenId("ann"), tokenId("lee"), tokenId("ann")}, {tokenId("dr")}}};
    }

    std::vector<PairKey> block(const SubjectIdSet* filter, const BlockingLimits& limits = {}) {
        DataSource source(sourceDirectory);
        DataSource target(targetDirectory);
        source.openPostingLists(-1);
        target.openPostingLists(-1);
        ::testing::internal::CaptureStdout();
        generateBlocks(source, target, alignment(), filter, directory.file("spill"), output,
                       limits);
        ::testing::internal::GetCapturedStdout();
        return readBlockKeys(output);
    }

    // Many random postings of ann, lee and dr, ascending as the builder writes them or not.
    void writeRandomRepositories(bool ascending = true) {
        std::mt19937 generator(3);
        std::uniform_int_distribution<int32_t> subject(0, 60);
        auto randomPostings = [&] {
            std::vector<PostingList> postings;
            for (const char* token : {"ann", "lee", "dr"}) {
                PostingList list{token, {}};
                for (int i = 0; i < 25; ++i) list.subjectIds.push_back(subject(generator));
                if (ascending) std::sort(list.subjectIds.begin(), list.subjectIds.end());
                postings.push_back(list);
            }
            return postings;
        };
        writeRepository(sourceDirectory, testing::repositoryWithPredicates(
                                             61, {withPostings("name", randomPostings()),
                                                  withPostings("title", randomPostings())}));
        writeRepository(targetDirectory, testing::repositoryWithPredicates(
                                             61, {withPostings("label", randomPostings()),
                                                  withPostings("heading", randomPostings())}));
        clearTokenDictionary();
        buildTokenDictionary(sourceDirectory, targetDirectory);
    }

    // A block job's parameters, its alignment written beside.
    SystemParameters jobParameters(const Alignment& aligned, const std::string& name) {
        writeAlignmentFile(directory.file("a.align"), aligned);
        SystemParameters parameters;
        parameters.src = sourceDirectory;
        parameters.trg = targetDirectory;
        parameters.align = directory.file("a.align");
        parameters.output = directory.path() + "/";
        parameters.temp = directory.path() + "/";
        parameters.name = name;
        return parameters;
    }

    // The block job's file with the repositories as they stand. (The job clears the dictionary
    // that alignment() reads: the alignment is taken before.)
    std::vector<PairKey> blockJob(const Alignment& aligned) {
        const SystemParameters parameters = jobParameters(aligned, "job");
        ::testing::internal::CaptureStdout();
        runBlocking(parameters);
        ::testing::internal::GetCapturedStdout();
        return readBlockKeys(directory.file("job.block"));
    }

    void TearDown() override { clearTokenDictionary(); }
};

TEST_F(BlockGenerationTest, SharedTokensGiveEachPairOnceInTargetOrder) {
    writeRepositories();
    // ann: {7,2} x {1,3}; lee: 7 x 1; dr: {7,4} x 1. "x" is not in the alignment.
    const std::vector<PairKey> expected = {makePairKey(2, 1), makePairKey(4, 1), makePairKey(7, 1),
                                           makePairKey(2, 3), makePairKey(7, 3)};
    EXPECT_EQ(block(nullptr), expected);
}

TEST_F(BlockGenerationTest, SourceFilterKeepsOnlyItsSubjects) {
    writeRepositories();
    const SubjectIdSet filter = {2, 4};
    EXPECT_EQ(block(&filter),
              (std::vector<PairKey>{makePairKey(2, 1), makePairKey(4, 1), makePairKey(2, 3)}));
    const SubjectIdSet none;
    EXPECT_TRUE(block(&none).empty());
    EXPECT_EQ(fileSize(output), 8);
}

// Many random postings, blocked with budgets that force spilling (and with the whole in memory
// but sorted at the end, as the standard sorter does), must give exactly the in-memory result,
// whose pairs are gathered by target as they are made (in one pass or several), and leave no
// spill file behind.
TEST_F(BlockGenerationTest, SpillingGivesTheInMemoryResult) {
    writeRandomRepositories(false);
    const std::vector<PairKey> unordered = block(nullptr);
    EXPECT_EQ(block(nullptr, {1000, sortUniqueKeys}), unordered);
    writeRandomRepositories();
    const std::vector<PairKey> inMemory = block(nullptr);
    ASSERT_GT(inMemory.size(), 500u);
    for (int64_t budget :
         {int64_t{2}, int64_t{16}, int64_t{100}, int64_t{1000}, int64_t{1} << 28}) {
        for (KeySorter sorter : {sortUniqueKeys, sortUniqueKeysStandard}) {
            EXPECT_EQ(block(nullptr, {budget, sorter}), inMemory) << budget;
            // A memory bound below what the run already holds leaves the buffer its floor.
            EXPECT_EQ(block(nullptr, {budget, sorter, {0, INT64_MAX}, 1}), inMemory) << budget;
        }
    }
    for (int64_t passKeys : {1, 7, 100}) {
        EXPECT_EQ(block(nullptr, {int64_t{1} << 28, sortUniqueKeys, {0, INT64_MAX}, 0, passKeys}),
                  inMemory)
            << passKeys;
    }
    const SubjectIdSet filter = {2, 3, 5, 8, 13, 21, 34, 55};
    EXPECT_EQ(block(&filter, {int64_t{1} << 28, sortUniqueKeys, {0, INT64_MAX}, 0, 5}),
              block(&filter, {int64_t{1} << 28, sortUniqueKeysStandard}));
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("spill")) << entry.path();
    }
}

// Posting lists that carry their tokens' ids pair up as their texts do. Ids that do not fit (a
// file of another build) are refused, and the job then looks the texts up, as it does for a
// repository without ids: the same block file each time.
TEST_F(BlockGenerationTest, PostingIdsGiveWhatTextsGive) {
    writeRandomRepositories();
    const Alignment aligned = alignment();
    const std::vector<PairKey> expected = block(nullptr);
    const auto readById = [&] {
        DataSource source(sourceDirectory);
        DataSource target(targetDirectory);
        source.openPostingLists(-1);
        target.openPostingLists(-1);
        EXPECT_TRUE(source.openPostingIds(-1) && target.openPostingIds(-1));
        const std::shared_ptr<const TokenNumbering> numbering =
            numberTokensByHash(sourceDirectory, targetDirectory);
        EXPECT_NE(numbering, nullptr);
        return readAlignedPostingsByIds(source, target, aligned, *numbering).has_value();
    };
    EXPECT_TRUE(readById());
    EXPECT_EQ(blockJob(aligned), expected);

    // Every token of the source's records at position 0, with the records' counts.
    const std::string ids = repositoryFilePath(sourceDirectory, postingIdFileName);
    const std::string index = repositoryIndexPath(sourceDirectory, postingIdFileName);
    RecordFileWriter writer(ids, index);
    for (int32_t predicate : {0, 1}) {
        ByteBuffer record;
        appendIndexRecordHeader(record, predicate, 3);
        for (int i = 0; i < 3; ++i) appendU32(record, 0);
        writer.add(record);
    }
    writer.commit();
    EXPECT_FALSE(readById());
    EXPECT_EQ(blockJob(aligned), expected);

    std::filesystem::remove(ids);
    EXPECT_EQ(blockJob(aligned), expected);
}

// A share of a run split by target reads only its slice of each target list; the shares in
// order still give the whole run's pairs, also where a list's ids do not ascend (such a list
// cannot be cut by bisection, and is kept whole).
TEST_F(BlockGenerationTest, SharesOfTheTargetsJoinToTheWholeRun) {
    for (bool ascending : {true, false}) {
        writeRandomRepositories(ascending);
        const Alignment aligned = alignment();
        const std::vector<PairKey> whole = blockJob(aligned);
        std::vector<PairKey> joined;
        for (int32_t i = 0; i < 3; ++i) {
            const std::string name = "share" + std::to_string(i);
            ::testing::internal::CaptureStdout();
            runBlocking(jobParameters(aligned, name), Shard{i, 3});
            ::testing::internal::GetCapturedStdout();
            const std::vector<PairKey> share = readBlockKeys(directory.file(name + ".block"));
            joined.insert(joined.end(), share.begin(), share.end());
        }
        EXPECT_EQ(joined, whole) << ascending;
        EXPECT_FALSE(whole.empty());
    }
}

TEST_F(BlockGenerationTest, BlockJobReportsThePairCount) {
    writeRepositories();
    SystemParameters parameters = jobParameters(alignment(), "run");
    ::testing::internal::CaptureStdout();
    runBlocking(parameters);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Blocking,run,5,"), std::string::npos) << out;
    EXPECT_EQ(readBlockCount(directory.file("run.block")), 5);
    EXPECT_TRUE(tokenDictionary().empty());

    // The fold variant writes the same file limited to the parts, and prints no line.
    DataSplit split;
    split.test = {7};
    writeSplitFile(split, directory.file("split"));
    parameters.split = directory.file("split");
    ::testing::internal::CaptureStdout();
    runBlockingForFolds(parameters, testPart);
    const std::string foldOut = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(foldOut.find("Blocking,"), std::string::npos);
    EXPECT_EQ(readBlockKeys(directory.file("run.block")),
              (std::vector<PairKey>{makePairKey(7, 1), makePairKey(7, 3)}));
}

TEST_F(BlockGenerationTest, MissingAlignmentFails) {
    writeRepositories();
    SystemParameters parameters;
    parameters.src = sourceDirectory;
    parameters.trg = targetDirectory;
    parameters.align = directory.file("missing.align");
    EXPECT_THROW(runBlocking(parameters), Failure);
}

}  // namespace
}  // namespace lodmatch
