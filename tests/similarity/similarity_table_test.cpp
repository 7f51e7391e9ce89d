/*
 * Runs the similarity functions by number through evaluateComparison on small hand-filled entries.
 * The fixture opens one DataSource on a temporary directory, and its run helper passes that
 * repository for both sides. The tests pin the rules around the single measures: -1 when a side
 * lacks the predicate, 0 when it is there without values, and otherwise the best score over all
 * value pairs, with NaN left out.
 */
#include "similarity/similarity_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "repository/repository_info.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// Two repositories with empty IDF tables (token measures get their own test data).
struct SimilarityTableTest : ::testing::Test {
    // Declared before the repository so that it is destroyed after it: the DataSource is gone
    // before its directory is.
    testing::TemporaryDirectory directory;
    std::unique_ptr<DataSource> repository;
    void SetUp() override {
        writeRepositoryInfo(directory.path(), {1, 0, 0, 0, 2});
        repository = std::make_unique<DataSource>(directory.path());
    }
    // By default the source is read under predicate 1 and the target under 2, so a mix-up of the
    // sides finds no values.
    float run(int32_t function, const SPOEntry& source, const SPOEntry& target, int32_t p = 1,
              int32_t q = 2) {
        return evaluateComparison({p, q, function}, *repository, *repository, source, target);
    }
};

TEST_F(SimilarityTableTest, MissingPredicateIsNotComparable) {
    SPOEntry source;
    SPOEntry target;
    source.strings[1] = {"a"};
    source.tokenLists[1] = {{0}};
    source.numbers[1] = {1};
    for (int32_t f = 0; f < similarityFunctionCount; ++f) {
        EXPECT_EQ(run(f, source, target), -1.0f) << f;
        EXPECT_EQ(run(f, target, source, 2, 1), -1.0f) << f;
    }
    // The lookups must not insert the missing key: an empty list left behind would turn a later -1
    // into 0.
    EXPECT_TRUE(target.strings.empty() && target.tokenLists.empty() && target.numbers.empty());
}

TEST_F(SimilarityTableTest, PresentButEmptyValuesGiveZero) {
    SPOEntry source;
    SPOEntry target;
    for (SPOEntry* entry : {&source, &target}) {
        const int32_t p = entry == &source ? 1 : 2;
        entry->strings[p] = {};
        entry->tokenLists[p] = {};
        entry->numbers[p] = {};
    }
    for (int32_t f = 0; f < similarityFunctionCount; ++f) EXPECT_EQ(run(f, source, target), 0.0f);
}

TEST_F(SimilarityTableTest, PlainTextPredicatesCompareOnlyExactly) {
    SPOEntry source;
    SPOEntry target;
    source.strings[1] = {"Paris", "Lyon"};  // kind 3: strings without token lists
    target.strings[2] = {"Nice", "Lyon"};
    EXPECT_EQ(run(0, source, target), 1.0f);
    // Function 2 needs token lists, so strings alone count as a missing predicate.
    EXPECT_EQ(run(2, source, target), -1.0f);
    target.strings[2] = {"lyon"};
    EXPECT_EQ(run(0, source, target), 0.0f);
}

TEST_F(SimilarityTableTest, MaximumOverAllValuePairsSkipsNaN) {
    SPOEntry source;
    SPOEntry target;
    source.numbers[1] = {1, 10, 100};
    target.numbers[2] = {12, 99};
    // The score is 1 / (1 + 1); the next best pair, 10 and 12, gives only 1/3.
    EXPECT_FLOAT_EQ(run(1, source, target), 0.5f);  // best of six pairs: |100 - 99| = 1

    // Two empty strings give NaN in Levenshtein; the maximum keeps 0 or a later real score.
    source.tokenLists[1] = {{}, {}};
    source.strings[1] = {"", "abcd"};
    target.tokenLists[2] = {{}};
    target.strings[2] = {""};
    EXPECT_EQ(run(2, source, target), 0.0f);
    target.tokenLists[2] = {{}, {}};
    target.strings[2] = {"", "abcx"};
    // "abcd" and "abcx" differ by one substitution in four characters: 1 - 1/4.
    EXPECT_FLOAT_EQ(run(2, source, target), 0.75f);
}

TEST_F(SimilarityTableTest, NamesAndTableSweep) {
    EXPECT_EQ(similarityName(0), "ExactMatching");
    EXPECT_EQ(similarityName(8), "ModifiedBM25");
    EXPECT_EQ(similarityName(9), "");
    // Identical one-value subjects score 1 for functions 0 and 2 to 7, above 0 for 8 and 9.
    SPOEntry entry;
    entry.strings[1] = {"same words"};
    entry.tokenLists[1] = {{1, 2}};
    entry.numbers[1] = {4};
    entry.termFrequencies = {{1, 1.0f}, {2, 0.5f}};
    // A missing frequency counts 0, so the weighted token functions need these entries to score
    // above 0.
    repository->idfTable = {{1, 0.5f}, {2, 1.0f}};
    for (int32_t f = 0; f < similarityFunctionCount; ++f) {
        const float score = run(f, entry, entry, 1, 1);
        if (f < 8) {
            EXPECT_FLOAT_EQ(score, 1.0f) << f;
        } else {
            EXPECT_GT(score, 0.0f) << f;
        }
    }
}

}  // namespace
}  // namespace lodmatch
