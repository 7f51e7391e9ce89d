#include "repository/token_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST_F(TokenDictionaryTest, MissingIdfFileFails) {
    writeIdfFile(source.file("idf"), {{"a", 1}});
    EXPECT_THROW(buildTokenDictionary(source.path(), target.path()), Failure);
}

}  // namespace
}  // namespace lodmatch
