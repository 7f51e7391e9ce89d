#include "repository/token_numbering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "repository/idf_file.h"
#include "tests/support/numbered_tokens.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

struct TokenNumberingTest : ::testing::Test {
    testing::TemporaryDirectory source, target;
    void TearDown() override { clearTokenDictionary(); }

    // The dictionary's numbering of the same files, kept with the text hashes.
    std::vector<RepositoryTokens> dictionaryNumbering() {
        buildTokenDictionary(source.path(), target.path(), true);
        std::vector<RepositoryTokens> sides{repositoryTokens(0), repositoryTokens(1)};
        clearTokenDictionary();
        return sides;
    }
};

// Enough tokens that some texts share a 32-bit hash (about 16 pairs are expected among 375,000
// texts), the target holding a quarter of the source's in another order and as many of its own,
// on one thread and on several: the dictionary's numbers, hashes and count.
TEST_F(TokenNumberingTest, GivesTheDictionarysNumbers) {
    using testing::numberedToken;
    std::vector<DocumentFrequency> sourceTokens;
    for (int32_t i = 0; i < 300000; ++i) sourceTokens.push_back(numberedToken('s', i));
    const std::vector<DocumentFrequency> targetTokens = testing::mixedTokens(150000, 1);
    writeIdfFile(source.file("idf"), sourceTokens);
    writeIdfFile(target.file("idf"), targetTokens);
    const std::vector<RepositoryTokens> expected = dictionaryNumbering();
    for (int32_t threads : {1, 3}) {
        const std::shared_ptr<const TokenNumbering> numbering =
            numberTokensByHash(source.path(), target.path(), threads);
        ASSERT_NE(numbering, nullptr);
        for (int side : {0, 1}) {
            EXPECT_EQ(numbering->sides[side].ids, expected[side].ids);
            EXPECT_EQ(numbering->sides[side].hashes, expected[side].hashes);
        }
        EXPECT_EQ(numbering->idCount, 300000 + 75000);
    }
}

// A text named twice in either file leaves the numbering to the dictionary; empty files number
// nothing.
TEST_F(TokenNumberingTest, DeclinesFilesThatNameATokenTwice) {
    writeIdfFile(source.file("idf"), {{"a", 1}, {"b", 1}});
    writeIdfFile(target.file("idf"), {{"b", 1}, {"c", 1}, {"b", 2}});
    EXPECT_EQ(numberTokensByHash(source.path(), target.path()), nullptr);
    writeIdfFile(target.file("idf"), {{"b", 1}, {"c", 1}});
    writeIdfFile(source.file("idf"), {{"a", 1}, {"a", 1}});
    EXPECT_EQ(numberTokensByHash(source.path(), target.path()), nullptr);

    writeIdfFile(source.file("idf"), {});
    writeIdfFile(target.file("idf"), {});
    const std::shared_ptr<const TokenNumbering> empty =
        numberTokensByHash(source.path(), target.path());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->idCount, 0);
}

// Under a hold the stages of a pipeline share one numbering of the same repositories; others,
// and any after the hold, are numbered afresh.
TEST_F(TokenNumberingTest, HoldKeepsOneNumbering) {
    testing::TemporaryDirectory other;
    writeIdfFile(source.file("idf"), {{"a", 1}, {"b", 1}});
    writeIdfFile(target.file("idf"), {{"b", 1}, {"c", 1}});
    writeIdfFile(other.file("idf"), {{"c", 1}});
    std::shared_ptr<const TokenNumbering> first;
    {
        const TokenDictionaryHold hold;
        first = numberTokensByHash(source.path(), target.path());
        EXPECT_EQ(numberTokensByHash(source.path(), target.path()), first);
        EXPECT_NE(numberTokensByHash(other.path(), target.path()), first);
    }
    const std::shared_ptr<const TokenNumbering> after =
        numberTokensByHash(source.path(), target.path());
    EXPECT_NE(after, first);
    EXPECT_NE(numberTokensByHash(source.path(), target.path()), after);
    EXPECT_EQ(after->sides[1].ids, first->sides[1].ids);
}

TEST_F(TokenNumberingTest, TextsComeByTheirIds) {
    writeIdfFile(source.file("idf"), {{"a", 1}, {"b", 2}});
    writeIdfFile(target.file("idf"), {{"b", 5}, {"c", 1}, {"a", 1}, {"d", 1}});
    const std::shared_ptr<const TokenNumbering> numbering =
        numberTokensByHash(source.path(), target.path());
    ASSERT_NE(numbering, nullptr);
    EXPECT_EQ(numberedTokenTexts(*numbering, source.path(), target.path()),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    // A side whose idf file changed since it was numbered is the one named.
    writeIdfFile(source.file("idf"), {{"a", 1}});
    try {
        numberedTokenTexts(*numbering, source.path(), target.path());
        ADD_FAILURE() << "a changed idf file was read";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find(source.path()), std::string::npos)
            << failure.what();
    }
}

TEST_F(TokenNumberingTest, MissingIdfFileFails) {
    writeIdfFile(source.file("idf"), {{"a", 1}});
    EXPECT_THROW(numberTokensByHash(source.path(), target.path()), Failure);
}

}  // namespace
}  // namespace lodmatch
