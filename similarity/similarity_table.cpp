/*
 * Lifts scores of single value pairs to whole subjects: an entry looks up one predicate on each
 * side, answers -1 if a side lacks it, and otherwise keeps the best score over the value pairs.
 * Numbers, exact strings and tokens are compared from the member that decides presence; the
 * character measures and the common prefix decide presence by tokenLists but compare strings. The
 * array near the end gives these functions the numbers by which evaluateComparison calls them.
 * Nothing is kept between calls.
 */
#include "similarity/similarity_table.h"

#include "similarity/scratch_array.h"
#include "similarity/string_measures.h"
#include "similarity/token_measures.h"
#include "similarity/utf8.h"

namespace lodmatch {
namespace {

// Lies below the 0 that the maxima start from, so a missing predicate stays distinct from a
// comparable pair that scored nothing.
constexpr float notComparable = -1.0f;
// Counted in bytes, because the buffers are sized before the number of code points is known.
constexpr std::size_t localBytes = 256;

// The frame shared by all functions: presence test, then the maximum of pair scores over all
// source values x all target values, from 0. `score` takes (source value, target value).
template <typename Values, typename PairScore>
float maximumOver(const Values& sourceValues, const Values& targetValues, PairScore score) {
    float best = 0.0f;
    for (const auto& x : sourceValues) {
        for (const auto& y : targetValues) {
            const float s = score(x, y);
            // Keep the test in this form: a NaN makes s > best false and is dropped, whereas !(s
            // <= best) would let it in. Scores NaN, 0.4, 0.2 give 0.4.
            if (s > best) best = s;
        }
    }
    return best;
}

// Null means the key is absent; a key with an empty list gives a non-null pointer. The callers'
// split between -1 and 0 rests on that difference. The pointer refers into the map and lives no
// longer than its entry.
template <typename Map>
const typename Map::mapped_type* find(const Map& map, int32_t key) {
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

float exactMatching(const DataSource&, const DataSource&, const SPOEntry& source,
                    const SPOEntry& target, int32_t p, int32_t q) {
    const auto* xs = find(source.strings, p);
    const auto* ys = find(target.strings, q);
    if (!xs || !ys) return notComparable;
    for (const std::string& x : *xs) {
        for (const std::string& y : *ys) {
            // No score can beat 1, so the first equal pair ends the search.
            if (x == y) return 1.0f;
        }
    }
    return 0.0f;
}

float reverseDifference(const DataSource&, const DataSource&, const SPOEntry& source,
                        const SPOEntry& target, int32_t p, int32_t q) {
    const auto* xs = find(source.numbers, p);
    const auto* ys = find(target.numbers, q);
    if (!xs || !ys) return notComparable;
    // The closest two numbers win: {1, 5} against {7} gives 1 / (2 + 1), about 0.33.
    return maximumOver(*xs, *ys, reverseDifferenceScore);
}

// Character measures: present in tokenLists, compared on the code points of strings. Each
// source value is decoded once; target values once per source value.
template <float (*measure)(CodePoints, CodePoints)>
float characterMeasure(const DataSource&, const DataSource&, const SPOEntry& source,
                       const SPOEntry& target, int32_t p, int32_t q) {
    if (!find(source.tokenLists, p) || !find(target.tokenLists, q)) return notComparable;
    const auto* xs = find(source.strings, p);
    const auto* ys = find(target.strings, q);
    // Tokens without strings still count as comparable, hence 0 here and not -1.
    if (!xs || !ys) return 0.0f;
    float best = 0.0f;
    for (const std::string& x : *xs) {
        // UTF-8 spends at least one byte on a code point, so the byte length is enough room. Only
        // the first n elements are set, and the span below covers just those.
        ScratchArray<int32_t, localBytes> s(x.size());
        const std::size_t n = decodeUtf8(x, s.data());
        for (const std::string& y : *ys) {
            ScratchArray<int32_t, localBytes> t(y.size());
            const std::size_t m = decodeUtf8(y, t.data());
            const float score = measure(CodePoints(s.data(), n), CodePoints(t.data(), m));
            // Two empty values make Levenshtein 0/0; the NaN fails this test as in maximumOver.
            if (score > best) best = score;
        }
    }
    return best;
}

// LongestCommonPrefix walks the two texts without decoding them first.
float longestCommonPrefix(const DataSource&, const DataSource&, const SPOEntry& source,
                          const SPOEntry& target, int32_t p, int32_t q) {
    if (!find(source.tokenLists, p) || !find(target.tokenLists, q)) return notComparable;
    const auto* xs = find(source.strings, p);
    const auto* ys = find(target.strings, q);
    if (!xs || !ys) return 0.0f;
    // "abcd" against "abxy" shares two code points: 2 * 2 / 8 = 0.5.
    return maximumOver(*xs, *ys, [](const std::string& x, const std::string& y) {
        return longestCommonPrefixScore(std::string_view(x), std::string_view(y));
    });
}

// Token measures: present in and compared on tokenLists.
template <typename PairScore>
float tokenMeasure(const SPOEntry& source, const SPOEntry& target, int32_t p, int32_t q,
                   PairScore score) {
    const auto* xs = find(source.tokenLists, p);
    const auto* ys = find(target.tokenLists, q);
    if (!xs || !ys) return notComparable;
    // PairScore may be a plain function or a capturing lambda, which lets the weighted measures
    // below bring their frequency maps along while the pair call keeps two arguments.
    return maximumOver(*xs, *ys, [&](const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
        return score(TokenIds(a), TokenIds(b));
    });
}

float jaccard(const DataSource&, const DataSource&, const SPOEntry& source, const SPOEntry& target,
              int32_t p, int32_t q) {
    return tokenMeasure(source, target, p, q, jaccardScore);
}

float tfidfCosine(const DataSource& sourceRepository, const DataSource& targetRepository,
                  const SPOEntry& source, const SPOEntry& target, int32_t p, int32_t q) {
    // Each side is weighted by its own subject's term frequencies and its own repository's IDF
    // table, so the pairs of maps must not be crossed. The frequencies are the subject's, not
    // chosen by predicate.
    return tokenMeasure(source, target, p, q, [&](TokenIds a, TokenIds b) {
        return tfidfCosineScore(a, b, source.termFrequencies, sourceRepository.idfTable,
                                target.termFrequencies, targetRepository.idfTable);
    });
}

float modifiedBm25(const DataSource&, const DataSource& targetRepository, const SPOEntry& source,
                   const SPOEntry& target, int32_t p, int32_t q) {
    // Only target weights enter, so swapping source and target can change the score.
    return tokenMeasure(source, target, p, q, [&](TokenIds a, TokenIds b) {
        return modifiedBm25Score(a, b, target.termFrequencies, targetRepository.idfTable);
    });
}

float jaccardBm25(const DataSource&, const DataSource& targetRepository, const SPOEntry& source,
                  const SPOEntry& target, int32_t p, int32_t q) {
    return tokenMeasure(source, target, p, q, [&](TokenIds a, TokenIds b) {
        return jaccardBm25Score(a, b, target.termFrequencies, targetRepository.idfTable);
    });
}

}  // namespace

// An entry's position is its stored number. Leaving one out would still compile, but would shift
// those after it and leave a null pointer at the end.
const std::array<SimilarityFunction, similarityFunctionCount> similarityTable = {
    exactMatching,
    reverseDifference,
    characterMeasure<levenshteinScore>,
    characterMeasure<jaroWinklerScore>,
    characterMeasure<longestCommonSubstringScore>,
    longestCommonPrefix,
    jaccard,
    tfidfCosine,
    modifiedBm25,
    jaccardBm25,
};

std::string_view similarityName(int32_t function) {
    // The bound is the list of names, one shorter than the function table. Negative numbers must
    // be turned away before the cast, which would make them huge indices.
    if (function < 0 || function >= static_cast<int32_t>(similarityNames.size())) return "";
    return similarityNames[static_cast<std::size_t>(function)];
}

}  // namespace lodmatch
