/*
 * Checks the two text rules that a repository build rests on: how a literal is split into folded
 * tokens, and how the counts of a predicate's values decide its kind. Both tests run tables of
 * cases through pure functions, without touching files.
 */
#include "builder/tokenizer.h"

#include <gtest/gtest.h>

#include "builder/repository_layout.h"

namespace lodmatch {
namespace {

TEST(Tokenizer, FoldsAndSplitsIntoLetterAndDigitRuns) {
    using Tokens = std::vector<std::string>;
    // Some literals are written in two pieces because a hex escape would otherwise swallow the
    // following e or b as further digits.
    const std::vector<std::pair<std::string, Tokens>> cases = {
        {"Patina Restaurant", {"patina", "restaurant"}},
        {"213/467-1108", {"213", "467", "1108"}},
        {"Caf\xC3\xA9-Bar", {"caf\xC3\xA9", "bar"}},
        {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3 1", {"abc", "1"}},  // full-width letters: NFKC
        {"STRASSE Stra\xC3\x9F"
         "e",
         {"strasse", "strasse"}},                       // sharp s case-folds to ss
        {"e\xCC\x81t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},  // combining accent composes
        {"  ,; ", {}},
        {"a\xFF"
         "b",
         {"a", "b"}},  // an invalid byte separates
    };
    for (const auto& [text, expected] : cases) {
        Tokens tokens;
        tokenize(text, tokens);
        EXPECT_EQ(tokens, expected) << text;
    }
    // Counts characters, not bytes: the string has five bytes.
    EXPECT_EQ(characterCount("caf\xC3\xA9"), 4u);
}

TEST(PredicateKind, NinetyFivePercentRule) {
    struct Case {
        int64_t values, integers, decimals, iris, typed;
        int32_t kind;
    };
    // Of 20 values, 19 are 95 percent and suffice, 18 are not. Ten integers and nine decimals
    // together reach 19 and give kind 2. No values at all give kind 0.
    const std::vector<Case> cases = {
        {20, 19, 0, 0, 0, 1}, {20, 18, 0, 0, 0, 0}, {20, 10, 9, 0, 0, 2}, {20, 0, 20, 0, 0, 2},
        {20, 0, 0, 19, 0, 3}, {20, 0, 0, 0, 20, 4}, {20, 5, 5, 5, 5, 0},  {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(predicateKind(c.values, c.integers, c.decimals, c.iris, c.typed), c.kind)
            << c.integers << " " << c.decimals << " " << c.iris << " " << c.typed;
    }
}

}  // namespace
}  // namespace lodmatch
