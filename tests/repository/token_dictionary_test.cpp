#include "repository/token_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/failure.h"
#include "repository/idf_file.h"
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

// Under a hold, a second build of the same repositories keeps the first (and the ids of the
// repository tokens, asked for or not), a clear waits, a build of other repositories starts
// afresh, and the end of the last hold clears.
TEST_F(TokenDictionaryTest, HoldKeepsOneBuildForTheJobsWithin) {
    testing::TemporaryDirectory other;
    writeIdfFile(source.file("idf"), {{"a", 1}, {"b", 2}});
    writeIdfFile(target.file("idf"), {{"b", 5}, {"c", 1}});
    writeIdfFile(other.file("idf"), {{"c", 1}});
    {
        const TokenDictionaryHold outer;
        buildTokenDictionary(source.path(), target.path());
        EXPECT_EQ(repositoryTokens(1).ids, (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(tokenId("zzz"), 0);  // entered, as a job may do
        {
            const TokenDictionaryHold inner;
            clearTokenDictionary();
            buildTokenDictionary(source.path(), target.path(), true);
            EXPECT_EQ(tokenDictionary().size(), 4u);
            EXPECT_EQ(tokenDictionary().find("zzz"), 0);
        }
        EXPECT_EQ(tokenDictionary().size(), 4u);  // the outer hold still keeps it

        buildTokenDictionary(other.path(), target.path());
        EXPECT_EQ(tokenDictionary().find("a"), -1);
        EXPECT_EQ(tokenId("c"), 0);
        EXPECT_EQ(tokenId("b"), 1);
    }
    EXPECT_TRUE(tokenDictionary().empty());
    EXPECT_TRUE(repositoryTokens(0).ids.empty());

    // Without a hold, a clear clears at once and the next build reads the files again.
    buildTokenDictionary(source.path(), target.path());
    clearTokenDictionary();
    EXPECT_TRUE(tokenDictionary().empty());
}

TEST_F(TokenDictionaryTest, MissingIdfFileFails) {
    writeIdfFile(source.file("idf"), {{"a", 1}});
    EXPECT_THROW(buildTokenDictionary(source.path(), target.path()), Failure);
}

}  // namespace
}  // namespace lodmatch
