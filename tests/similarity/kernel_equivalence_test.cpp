// The optimised kernels against the straightforward definitions, on many random values.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "repository/repository_info.h"
#include "similarity/similarity_table.h"
#include "similarity/string_measures.h"
#include "similarity/token_measures.h"
#include "similarity/utf8.h"
#include "tests/support/reference_similarity.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// Random text over a small alphabet (so characters repeat) with some multi-byte characters.
std::string randomText(std::mt19937& generator, int maxLength) {
    // Whole characters are picked, not bytes, so the text is well-formed UTF-8. maxLength counts
    // characters: 40 of them take up to 120 bytes when the three-byte one is drawn throughout.
    static const std::vector<std::string> alphabet = {
        "a", "b", "c", "d", "e", " ", "\xC3\xA9", "\xE2\x82\xAC", "A"};
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (int i = length(generator); i > 0; --i) text += alphabet[pick(generator)];
    return text;
}

// Draws 0 to 8 tokens from only ten ids, so repeats within a list and tokens shared by two lists
// are common, and an empty list comes up about once in nine. Two empty lists in one round reach
// the NaN results.
std::vector<int32_t> randomTokens(std::mt19937& generator) {
    std::uniform_int_distribution<int> length(0, 8);
    std::uniform_int_distribution<int32_t> token(0, 9);
    std::vector<int32_t> tokens;
    for (int i = length(generator); i > 0; --i) tokens.push_back(token(generator));
    return tokens;
}

// Same bits, or both NaN.
bool same(float a, float b) {
    // NaN is unequal even to itself, so without the first half two kernels that agree on NaN, as
    // for two empty values, would count as different.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

TEST(KernelEquivalence, CharacterMeasuresMatchTheirDefinitions) {
    // The seed is fixed, so a failing round comes back on the next run with the same standard
    // library.
    std::mt19937 generator(20240131);
    for (int round = 0; round < 4000; ++round) {
        // Mostly short values; every tenth one long enough to need the fallback paths.
        const int maxLength = round % 10 == 0 ? 150 : 40;
        const std::string x = randomText(generator, maxLength);
        const std::string y = randomText(generator, maxLength);
        const std::vector<int32_t> s = decodeUtf8(x);
        const std::vector<int32_t> t = decodeUtf8(y);
        // Decoding is checked first because the kernels below take the decoded s and t while the
        // reference functions take the raw text. A decoding difference would otherwise show up as
        // a wrong measure.
        ASSERT_EQ(s, reference::decode(x));
        // These two lines form a chain: the fast distance equals the two-row one, and the two-row
        // one equals the reference, so all three agree. The two-row form can then stand in as the
        // yardstick for the long values further down.
        ASSERT_EQ(levenshteinDistance(s, t), levenshteinDistanceTwoRow(s, t)) << x << "|" << y;
        ASSERT_EQ(levenshteinDistanceTwoRow(s, t), reference::levenshteinDistance(s, t));
        ASSERT_TRUE(same(levenshteinScore(s, t), reference::levenshtein(x, y))) << x << "|" << y;
        ASSERT_TRUE(same(jaroWinklerScore(s, t), reference::jaroWinkler(x, y))) << x << "|" << y;
        // Symmetric to the bit: the name measure compares each token pair once for both sides.
        ASSERT_TRUE(same(jaroWinklerScore(s, t), jaroWinklerScore(t, s))) << x << "|" << y;
        ASSERT_TRUE(
            same(longestCommonSubstringScore(s, t), reference::longestCommonSubstring(x, y)))
            << x << "|" << y;
        ASSERT_TRUE(same(longestCommonPrefixScore(s, t), reference::longestCommonPrefix(x, y)));
    }
}

// A copy of `text` with a few characters replaced, dropped or inserted: long common runs and
// small distances, the cases where the word-block carries matter most.
std::vector<int32_t> edited(std::mt19937& generator, std::vector<int32_t> text) {
    std::uniform_int_distribution<int> edits(0, 6);
    std::uniform_int_distribution<int32_t> codePoint(0x61, 0x66);
    // The count may be 0, which leaves an exact copy. The emptiness check guards the remainder
    // below: deletions can use up a short text, and a remainder by a size of 0 is undefined.
    for (int e = edits(generator); e > 0 && !text.empty(); --e) {
        const std::size_t at = generator() % text.size();
        switch (generator() % 3) {
            case 0:
                text[at] = codePoint(generator);
                break;
            case 1:
                text.erase(text.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default:
                // The new character goes in front of position `at`, which is at most size - 1, so
                // an insertion never lands behind the last character.
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), codePoint(generator));
        }
    }
    return text;
}

// Values of 1 to 300 code points, many of them past one machine word (64), over ASCII and
// many distinct non-ASCII code points: the word-block kernels against the plain forms.
TEST(KernelEquivalence, LongValuesMatchThePlainForms) {
    std::mt19937 generator(424242);
    std::uniform_int_distribution<int> length(1, 300);
    std::uniform_int_distribution<int32_t> ascii(0x61, 0x66);
    std::uniform_int_distribution<int32_t> other(0x400, 0x4FF);
    auto randomCodePoints = [&](int size) {
        std::vector<int32_t> text;
        // Decided once per text: about half the texts hold only the letters a to f, and the others
        // draw about three quarters of their characters from 256 non-ASCII code points.
        const bool manyOthers = generator() % 2 == 0;
        for (int i = 0; i < size; ++i)
            text.push_back(generator() % 4 == 0 || !manyOthers ? ascii(generator)
                                                               : other(generator));
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        // Lengths at and next to multiples of 64, where a block fills up or a new one begins. The
        // list has seven entries and is used in every fifth round; 5 and 7 share no factor, so
        // each length has its turn once in 35 rounds (63 in round 0, 129 in round 5, 127 in round
        // 10).
        const int edge = std::vector<int>{63, 64, 65, 127, 128, 129, 192}[round % 7];
        const std::vector<int32_t> s = randomCodePoints(round % 5 == 0 ? edge : length(generator));
        // Even rounds compare s with a lightly edited copy, odd ones with an unrelated text. The
        // edits can make t up to six longer than s, or empty when s is very short, so t is not
        // bound to the 1 to 300 range.
        const std::vector<int32_t> t =
            round % 2 == 0 ? edited(generator, s) : randomCodePoints(length(generator));
        ASSERT_EQ(levenshteinDistance(s, t), levenshteinDistanceTwoRow(s, t))
            << s.size() << " " << t.size();
        ASSERT_TRUE(same(jaroWinklerScore(s, t), jaroWinklerScorePlain(s, t)))
            << s.size() << " " << t.size();
        ASSERT_TRUE(same(longestCommonSubstringScore(s, t), longestCommonSubstringScorePlain(s, t)))
            << s.size() << " " << t.size();
    }
}

// Arbitrary bytes: stray continuation bytes, sequences cut short, bytes that decode alike.
TEST(KernelEquivalence, RawBytesDecodeAndCompareAlike) {
    std::mt19937 generator(5);
    std::uniform_int_distribution<int> length(0, 12);
    // 0x00 and a stray 0x80 are different bytes that both decode to code point 0, so comparing
    // bytes and comparing code points can disagree on these inputs.
    const std::vector<unsigned char> bytes = {'a', 'b', 0x00, 0x80, 0x81, 0xC3, 0xA9, 0xE2, 0xF0};
    std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
    auto randomBytes = [&] {
        std::string text;
        for (int i = length(generator); i > 0; --i)
            text += static_cast<char>(bytes[pick(generator)]);
        return text;
    };
    for (int round = 0; round < 4000; ++round) {
        const std::string x = randomBytes();
        const std::string y = randomBytes();
        const std::vector<int32_t> s = decodeUtf8(x);
        const std::vector<int32_t> t = decodeUtf8(y);
        ASSERT_EQ(s, reference::decode(x));
        // The string_view arguments select the overload that works on undecoded bytes. It must
        // still count in code points: for "\x80" against "\x00" the decoded values share their
        // first character although the bytes differ.
        ASSERT_TRUE(same(longestCommonPrefixScore(std::string_view(x), std::string_view(y)),
                         longestCommonPrefixScore(s, t)));
        ASSERT_TRUE(same(jaroWinklerScore(s, t), reference::jaroWinkler(x, y)));
        ASSERT_TRUE(
            same(longestCommonSubstringScore(s, t), reference::longestCommonSubstring(x, y)));
    }
}

TEST(KernelEquivalence, TokenMeasuresMatchTheirDefinitions) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> weight(0.05f, 1.0f);
    FrequencyMap tfSource, idfSource, tfTarget, idfTarget;
    for (int32_t t = 0; t < 9; ++t) {  // token 9 is missing everywhere: it contributes 0
        tfSource[t] = weight(generator);
        idfSource[t] = weight(generator);
        tfTarget[t] = weight(generator);
        idfTarget[t] = weight(generator);
    }
    for (int round = 0; round < 4000; ++round) {
        const std::vector<int32_t> a = randomTokens(generator);
        const std::vector<int32_t> b = randomTokens(generator);
        ASSERT_TRUE(same(jaccardScore(a, b), reference::jaccard(a, b)));
        // The cosine weighs each side with its own frequencies, while the two BM25 forms below
        // take only the target's. The four maps hold different random weights, so a kernel that
        // mixed up the sides would give another score.
        ASSERT_TRUE(same(tfidfCosineScore(a, b, tfSource, idfSource, tfTarget, idfTarget),
                         reference::tfidfCosine(a, b, tfSource, idfSource, tfTarget, idfTarget)));
        ASSERT_TRUE(same(modifiedBm25Score(a, b, tfTarget, idfTarget),
                         reference::modifiedBm25(a, b, tfTarget, idfTarget)));
        ASSERT_TRUE(same(jaccardBm25Score(a, b, tfTarget, idfTarget),
                         reference::jaccardBm25(a, b, tfTarget, idfTarget)));
    }
}

// One repository and predicate 1 serve both sides, so the two sides of a comparison differ only in
// their random entries. This goes through the function table, and so also covers the choice of
// values and the lookups around the measures.
TEST(KernelEquivalence, WholeFunctionsMatchOnRandomEntries) {
    testing::TemporaryDirectory directory;
    writeRepositoryInfo(directory.path(), {1, 0, 0, 0, 2});
    DataSource repository(directory.path());
    std::mt19937 generator(99);
    std::uniform_real_distribution<float> weight(0.05f, 1.0f);
    // Covers ids 0 to 9, the whole range randomTokens draws from, so each token has an IDF here.
    for (int32_t t = 0; t < 10; ++t) repository.idfTable[t] = weight(generator);
    auto randomEntry = [&] {
        SPOEntry entry;
        // Adds 0 to 2 values, each to all three lists, which keeps strings, token lists and
        // numbers the same length and in the same order.
        for (int v = static_cast<int>(generator() % 3); v > 0; --v) {
            entry.strings[1].push_back(randomText(generator, 12));
            entry.tokenLists[1].push_back(randomTokens(generator));
            entry.numbers[1].push_back(static_cast<float>(generator() % 5));
        }
        if (generator() % 4 != 0) {  // sometimes the predicate is missing
            // Indexing inserts an empty list when the key is absent and changes nothing when
            // values were added above. Only an entry that drew no values can therefore lack the
            // predicate: one in three times one in four, about one in twelve. Missing and present
            // but empty are different cases to the functions.
            entry.strings[1];
            entry.tokenLists[1];
            entry.numbers[1];
        }
        for (int32_t t = 0; t < 10; ++t) entry.termFrequencies[t] = weight(generator);
        return entry;
    };
    for (int round = 0; round < 1000; ++round) {
        const SPOEntry source = randomEntry();
        const SPOEntry target = randomEntry();
        for (int32_t f = 0; f < similarityFunctionCount; ++f) {
            ASSERT_TRUE(
                same(similarityTable[f](repository, repository, source, target, 1, 1),
                     reference::similarity(f, repository, repository, source, target, 1, 1)))
                << "function " << f;
        }
    }
}

}  // namespace
}  // namespace lodmatch
