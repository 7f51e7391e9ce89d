/*
 * Checks the string measures on values small enough to work out by hand, and the UTF-8 decoder
 * that feeds them. Text goes through `on`, which decodes both sides and calls the measure by
 * pointer, so lengths count characters and not bytes. Empty values and malformed bytes have tests
 * of their own.
 */
#include "similarity/string_measures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "similarity/utf8.h"

namespace lodmatch {
namespace {

using Measure = float (*)(CodePoints, CodePoints);

float on(Measure measure, const std::string& x, const std::string& y) {
    const std::vector<int32_t> s = decodeUtf8(x);
    const std::vector<int32_t> t = decodeUtf8(y);
    return measure(s, t);
}

struct Case {
    const char* label;
    Measure measure;
    std::string x;
    std::string y;
    float expected;
};

// "flaw" becomes "lawn" by dropping f and adding n, two edits over length 4: 1 - 2/4 = 0.5.
// "abcde" and "xbcdy" share the run "bcd", 3 of 5 characters: 0.6.
TEST(StringMeasures, WorkedValues) {
    const std::vector<Case> cases = {
        {"lev flaw/lawn", levenshteinScore, "flaw", "lawn", 0.5f},
        {"lev book/back", levenshteinScore, "book", "back", 0.5f},
        {"lev one empty", levenshteinScore, "", "abc", 0.0f},
        {"lev e-acute/e", levenshteinScore, "\xC3\xA9", "e", 0.0f},  // one substitution
        {"lev identical", levenshteinScore, "kitten", "kitten", 1.0f},
        {"jw MARTHA", jaroWinklerScore, "MARTHA", "MARHTA", 0.96111f},
        {"jw DWAYNE", jaroWinklerScore, "DWAYNE", "DUANE", 0.84f},
        {"jw DIXON", jaroWinklerScore, "DIXON", "DICKSONX", 0.81333f},
        {"jw ab/ba", jaroWinklerScore, "ab", "ba", 0.0f},
        {"jw empty", jaroWinklerScore, "", "ba", 0.0f},
        {"jw identical", jaroWinklerScore, "same", "same", 1.0f},
        {"lcs abcde/xbcdy", longestCommonSubstringScore, "abcde", "xbcdy", 0.6f},
        {"lcs empty", longestCommonSubstringScore, "abc", "", 0.0f},
        {"lcp abcd/abxy", longestCommonPrefixScore, "abcd", "abxy", 0.5f},
        {"lcp CRATE/TRACE", longestCommonPrefixScore, "CRATE", "TRACE", 0.0f},
        {"lcp one empty", longestCommonPrefixScore, "", "abc", 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(on(c.measure, c.x, c.y), c.expected, 1e-4) << c.label;
}

// Whoever calls the first two measures must expect NaN when both values are empty; the other two
// give 0 for the same input.
TEST(StringMeasures, TwoEmptyValuesAreNotANumber) {
    EXPECT_TRUE(std::isnan(on(levenshteinScore, "", "")));
    EXPECT_TRUE(std::isnan(on(longestCommonPrefixScore, "", "")));
    EXPECT_EQ(on(longestCommonSubstringScore, "", ""), 0.0f);
    EXPECT_EQ(on(jaroWinklerScore, "", ""), 0.0f);
}

TEST(StringMeasures, ExactAndNumbers) {
    EXPECT_EQ(exactMatchingScore("abc", "abc"), 1.0f);
    EXPECT_EQ(exactMatchingScore("abc", "abcd"), 0.0f);
    EXPECT_EQ(exactMatchingScore("Abc", "abc"), 0.0f);
    // The score is 1 / (1 + |3 - 5|).
    EXPECT_FLOAT_EQ(reverseDifferenceScore(3, 5), 1.0f / 3.0f);
    EXPECT_EQ(reverseDifferenceScore(2.5f, 2.5f), 1.0f);
    EXPECT_EQ(reverseDifferenceScore(2.0f, 1.0f), 0.5f);
}

TEST(Utf8, DecodesCharactersAndNeverReadsPastTheEnd) {
    using Points = std::vector<int32_t>;
    // A byte that does not belong to a complete sequence gives its low seven bits: 0xE2 becomes
    // 0x62 and 0x82 becomes 0x02. In the last but one case 0xF0 announces four bytes but three
    // remain, so all three decode singly, even the C3 A9 that would form a character alone.
    const std::vector<std::pair<std::string, Points>> cases = {
        {"\xC3\xA9", {0xE9}},
        {"\x80", {0x00}},                  // stray continuation byte
        {"a\xE2\x82\xAC", {'a', 0x20AC}},  // euro sign
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xE2\x82", {0x62, 0x02}},  // cut short: one per remaining byte
        {"x\xF0\xC3\xA9", {'x', 0x70, 0x43, 0x29}},
        {"", {}},
    };
    // Behind ASCII runs of any length (read eight bytes at a time), the same code points.
    for (const std::string prefix : {"", "abcdefgh", "abcdefghijk", "abcdefghijklmnopq"}) {
        // The prefixes are 0, 8, 11 and 17 bytes long, so the tested bytes start at offset 0, 3 or
        // 1 of an eight-byte block.
        for (const auto& [text, expected] : cases) {
            Points withPrefix(prefix.begin(), prefix.end());
            withPrefix.insert(withPrefix.end(), expected.begin(), expected.end());
            EXPECT_EQ(decodeUtf8(prefix + text), withPrefix) << prefix << text;
        }
    }
}

}  // namespace
}  // namespace lodmatch
