/*
 * Tests the choice of blocking keys at two levels. selectBlockingKeys gets hand-made pair lists,
 * and its result, a bitmask over the keys, is checked directly. The job tests write their inputs
 * as files in a temporary directory, run the job on them, and judge it by its standard output, the
 * alignment file it leaves or the Failure it throws. Token ids come from a dictionary shared by
 * the whole process, so the alignment has to be written between building and clearing it.
 */
#include "blocking/block_key_learning.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/failure.h"
#include "blocking/block_key_learning_job.h"
#include "labels/data_split.h"
#include "repository/token_dictionary.h"
#include "tests/support/repository_fixture.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

const PairKey p1 = makePairKey(1, 1), p2 = makePairKey(2, 2), p3 = makePairKey(3, 3);
// p1 comes from key 0 alone, p2 from keys 0 and 1, p3 from keys 1 and 2. Full recall therefore
// needs key 0 and one of the other two.
const std::vector<std::vector<PairKey>> keyPairs = {{p1, p2}, {p2, p3}, {p3}};

TEST(SelectBlockingKeys, GreedyRemovalWhileRecallHolds) {
    const KeySelection kept = selectBlockingKeys(keyPairs, {p1, p2, p3}, 1.0f);
    // Bit k stands for key k, so 7 is 0b111: the search starts from all three keys.
    EXPECT_EQ(kept.start, 7u);
    EXPECT_EQ(kept.startPairs, 3u);
    EXPECT_EQ(kept.startRecall, 1.0f);
    EXPECT_EQ(kept.chosen, 0b101u);  // keys 0 and 2 remain
    // A lower bar lets recall fall: K1, then K2 go; removing K0 would leave nothing.
    EXPECT_EQ(selectBlockingKeys(keyPairs, {p1, p2, p3}, 0.5f).chosen, 0b001u);
    // No labels: the recall is not a number, nothing is removed.
    const KeySelection unlabelled = selectBlockingKeys(keyPairs, {}, 1.0f);
    // With no labels there is nothing to divide by, and NaN compares unequal even to itself, hence
    // isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(unlabelled.startRecall));
    EXPECT_EQ(unlabelled.chosen, 7u);
    // Without keys the mask is empty although p1 is a label that stays unreached.
    EXPECT_EQ(selectBlockingKeys({}, {p1}, 1.0f).chosen, 0u);
}

TEST(BlockKeyLearning, JobWritesTheKeptKeysOnce) {
    testing::TemporaryDirectory directory;
    using testing::PredicateSpec;
    auto predicate = [](std::string name, std::vector<PostingList> postings) {
        PredicateSpec p;
        p.name = std::move(name);
        p.postings = std::move(postings);
        return p;
    };
    // Keys 0 and 1 share subject 2 and keys 1 and 2 share subject 3. The distinct pairs are 4 + 4
    // - 1 = 7, as (2,2) is made twice and (3,3) from key 2 adds none.
    writeRepository(directory.file("s"),
                    testing::repositoryWithPredicates(
                        5, {predicate("a", {{"x", {1, 2}}}), predicate("b", {{"y", {2, 3}}}),
                            predicate("c", {{"z", {3}}})}));
    writeRepository(directory.file("t"),
                    testing::repositoryWithPredicates(
                        5, {predicate("a", {{"x", {1, 2}}}), predicate("b", {{"y", {2, 3}}}),
                            predicate("c", {{"z", {3}}})}));
    buildTokenDictionary(directory.file("s"), directory.file("t"));
    writeAlignmentFile(directory.file("a.align"),
                       {{{0, 0, 0, 0, 1}, {1, 1, 0, 0, 1}, {2, 2, 0, 0, 1}},
                        {{tokenId("x")}, {tokenId("y")}, {tokenId("z")}}});
    clearTokenDictionary();
    testing::writeText(directory.file("labels"), "1\t1\n2\t2\n3\t3\n");
    DataSplit split;
    split.training = {1, 2, 3};
    writeSplitFile(split, directory.file("split"));
    SystemParameters parameters;
    parameters.src = directory.file("s");
    parameters.trg = directory.file("t");
    parameters.align = directory.file("a.align");
    parameters.split = directory.file("split");
    parameters.label = directory.file("labels");
    parameters.ktok = -1;
    // The kept alignment is looked up below as run.align.block in this folder: output and name
    // together make up its path.
    parameters.output = directory.path() + "/";
    parameters.name = "run";
    ::testing::internal::CaptureStdout();
    runBlockKeyLearning(parameters);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Key 0 pairs {1,2}x{1,2}, key 1 {2,3}x{2,3}, key 2 (3,3): key 2 is covered by key 1, and
    // its removal keeps all seven pairs; neither remaining key can go without losing a label.
    EXPECT_NE(out.find("LearnBlock," + directory.file("run.align.block") + ",7,"),
              std::string::npos)
        << out;
    // The kept keys are printed by position, joined with an underscore.
    EXPECT_NE(out.find(",0_1_LearnBlock,"), std::string::npos) << out;
    const Alignment kept = readAlignmentFile(directory.file("run.align.block"));
    ASSERT_EQ(kept.entries.size(), 2u);
    EXPECT_EQ(kept.entries[1].source, 1);

    // A second run finds the file and does nothing.
    ::testing::internal::CaptureStdout();
    runBlockKeyLearning(parameters);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(BlockKeyLearning, TooManyKeysIsAnError) {
    testing::TemporaryDirectory directory;
    Alignment many;
    for (int32_t i = 0; i < 64; ++i) {
        // Entries and token lists run in parallel, so an entry without tokens still needs its
        // empty list.
        many.entries.push_back({i, i, 0, 0, 1});
        many.tokenLists.push_back({});
    }
    writeAlignmentFile(directory.file("a.align"), many);
    SystemParameters parameters;
    parameters.align = directory.file("a.align");
    parameters.output = directory.path() + "/";
    ::testing::internal::CaptureStdout();
    // EXPECT_THROW catches the exception, so the line that ends the capture still runs.
    EXPECT_THROW(runBlockKeyLearning(parameters), Failure);
    ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace lodmatch
