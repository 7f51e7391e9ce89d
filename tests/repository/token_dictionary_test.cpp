#include "repository/token_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/failure.h"
#include "repository/idf_file.h"
#include "tests/support/numbered_tokens.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

struct TokenDictionaryTest : ::testing::Test {
    testing::TemporaryDirectory source, target;
    void TearDown() override { clearTokenDictionary(); }
};

TEST_F(TokenDictionaryTest, NumbersSourceTokensThenNewTargetTokens) {
    writeIdfFile(source.file("idf"), {{"a", 1}, {"b", 2}});
    writeIdfFile(target.file("idf"), {{"b", 5}, {"c", 1}, {"a", 1}, {"d", 1}});
    buildTokenDictionary(source.path(), target.path());
    EXPECT_EQ(tokenId("a"), 0);
    EXPECT_EQ(tokenId("b"), 1);
    EXPECT_EQ(tokenId("c"), 2);
    EXPECT_EQ(tokenId("d"), 3);
    EXPECT_EQ(tokenDictionary().size(), 4u);

    // An unknown text is entered with id 0, sharing the first source token's id.
    EXPECT_EQ(tokenId("zzz"), 0);
    EXPECT_EQ(tokenDictionary().size(), 5u);
    EXPECT_EQ(tokenDictionary().find("zzz"), 0);

    clearTokenDictionary();
    EXPECT_TRUE(tokenDictionary().empty());
}

TEST_F(TokenDictionaryTest, DuplicateSourceTokenTakesItsLastId) {
    writeIdfFile(source.file("idf"), {{"a", 1}, {"a", 2}, {"b", 1}});
    writeIdfFile(target.file("idf"), {});
    buildTokenDictionary(source.path(), target.path());
    EXPECT_EQ(tokenId("a"), 1);
    EXPECT_EQ(tokenId("b"), 2);
}

// Under a hold, a second build of the same repositories keeps the first (and fills the
// repository tokens when it asks for them, with the ids a build would give, whatever was
// entered meanwhile), a clear waits, a build of other repositories starts afresh, and the end of
// the last hold clears.
TEST_F(TokenDictionaryTest, HoldKeepsOneBuildForTheJobsWithin) {
    testing::TemporaryDirectory other;
    writeIdfFile(source.file("idf"), {{"a", 1}, {"b", 2}});
    writeIdfFile(target.file("idf"), {{"b", 5}, {"c", 1}});
    writeIdfFile(other.file("idf"), {{"c", 1}});
    {
        const TokenDictionaryHold outer;
        buildTokenDictionary(source.path(), target.path());
        EXPECT_TRUE(repositoryTokens(1).ids.empty());
        EXPECT_EQ(tokenId("zzz"), 0);  // entered, as a job may do
        {
            const TokenDictionaryHold inner;
            clearTokenDictionary();
            buildTokenDictionary(source.path(), target.path(), true, 2);
            EXPECT_EQ(tokenDictionary().size(), 4u);
            EXPECT_EQ(tokenDictionary().find("zzz"), 0);
            EXPECT_EQ(repositoryTokens(0).ids, (std::vector<int32_t>{0, 1}));
            EXPECT_EQ(repositoryTokens(1).ids, (std::vector<int32_t>{1, 2}));
            EXPECT_EQ(repositoryTokens(1).hashes[1], tokenTextHash("c"));
        }
        EXPECT_EQ(tokenDictionary().size(), 4u);  // the outer hold still keeps it

        buildTokenDictionary(other.path(), target.path());
        EXPECT_EQ(tokenDictionary().find("a"), -1);
        EXPECT_EQ(tokenId("c"), 0);
        EXPECT_EQ(tokenId("b"), 1);
        EXPECT_TRUE(repositoryTokens(1).ids.empty());
    }
    EXPECT_TRUE(tokenDictionary().empty());
    EXPECT_TRUE(repositoryTokens(0).ids.empty());

    // Without a hold, a clear clears at once and the next build reads the files again.
    buildTokenDictionary(source.path(), target.path());
    clearTokenDictionary();
    EXPECT_TRUE(tokenDictionary().empty());
}

// Looked up on several threads, the target's tokens get the numbers one thread gives: enough
// tokens for several shares, half of them the source's, in another order, one named twice.
TEST_F(TokenDictionaryTest, NumbersAreTheSameOnAnyCountOfThreads) {
    using testing::numberedToken;
    std::vector<DocumentFrequency> sourceTokens;
    for (int32_t i = 0; i < 100000; ++i) sourceTokens.push_back(numberedToken('s', i));
    std::vector<DocumentFrequency> targetTokens = testing::mixedTokens(200000, 2);
    targetTokens.push_back({"t5", 1});
    writeIdfFile(source.file("idf"), sourceTokens);
    writeIdfFile(target.file("idf"), targetTokens);
    RepositoryTokens sides[2][2];
    std::vector<int32_t> ids[2];
    for (int run : {0, 1}) {
        buildTokenDictionary(source.path(), target.path(), true, run == 0 ? 1 : 3);
        for (int side : {0, 1}) sides[run][side] = repositoryTokens(side);
        for (const char* text : {"s0", "s99999", "t3959", "t5", "t99999"})
            ids[run].push_back(knownTokenId(text));
        clearTokenDictionary();
    }
    for (int side : {0, 1}) {
        EXPECT_EQ(sides[0][side].ids, sides[1][side].ids);
        EXPECT_EQ(sides[0][side].hashes, sides[1][side].hashes);
    }
    EXPECT_EQ(sides[0][1].ids.size(), 200001u);
    EXPECT_EQ(sides[0][1].ids.back(), ids[0][3]);  // the second "t5" has the first's number
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[0][0], 0);
    EXPECT_EQ(ids[0][1], 99999);
    EXPECT_EQ(ids[0][2], 100000);  // the target's first token the source lacks
}

TEST_F(TokenDictionaryTest, MissingIdfFileFails) {
    writeIdfFile(source.file("idf"), {{"a", 1}});
    EXPECT_THROW(buildTokenDictionary(source.path(), target.path()), Failure);
}

}  // namespace
}  // namespace lodmatch
