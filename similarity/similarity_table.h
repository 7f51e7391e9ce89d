// The ten similarity functions, numbered as configuration files store them.
//
// Every function compares predicate p of a source subject with predicate q of a target subject:
// -1 when either subject lacks its predicate in the function's presence member (the pair is not
// comparable), otherwise the largest pair score over all source values x all target values,
// starting from 0 (a predicate without values gives 0; a NaN pair score is never taken).
// Functions only read their arguments, so any number of threads may call them at once.
//
//   no. name                    presence    compares
//   0   ExactMatching           strings     strings (bytes)
//   1   ReverseDifference       numbers     numbers
//   2   Levenshtein             tokenLists  strings as code points
//   3   JaroWinkler             tokenLists  strings as code points
//   4   LongestCommonSubstring  tokenLists  strings as code points
//   5   LongestCommonPrefix     tokenLists  strings as code points
//   6   Jaccard                 tokenLists  tokenLists
//   7   TFIDFCosine             tokenLists  tokenLists, term frequencies, both IDF tables
//   8   ModifiedBM25            tokenLists  tokenLists, target term frequencies and IDF
//   9   JaccardBM25             tokenLists  tokenLists, target term frequencies and IDF
//
// DO NOT CHANGE THE NUMBERS: they are stored in configuration files.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "repository/data_source.h"
#include "repository/spo_entry.h"
#include "similarity/comparison.h"

namespace lodmatch {

using SimilarityFunction = float (*)(const DataSource& sourceRepository,
                                     const DataSource& targetRepository, const SPOEntry& source,
                                     const SPOEntry& target, int32_t sourcePredicate,
                                     int32_t targetPredicate);

inline constexpr int32_t similarityFunctionCount = 10;
inline constexpr int32_t jaccardBm25Function = 9;

extern const std::array<SimilarityFunction, similarityFunctionCount> similarityTable;

// Printable names of functions 0 to 8; function 9 has none.
inline constexpr std::array<std::string_view, 9> similarityNames = {"ExactMatching",
                                                                    "ReverseDifference",
                                                                    "Levenshtein",
                                                                    "JaroWinkler",
                                                                    "LongestCommonSubstring",
                                                                    "LongestCommonPrefix",
                                                                    "Jaccard",
                                                                    "TFIDFCosine",
                                                                    "ModifiedBM25"};

// The printable name of function f: empty for 9 (and for numbers outside the table).
std::string_view similarityName(int32_t function);

// similarityTable[comparison.function] on the comparison's predicates.
// REQUIRES: 0 <= comparison.function < similarityFunctionCount.
inline float evaluateComparison(const Comparison& comparison, const DataSource& sourceRepository,
                                const DataSource& targetRepository, const SPOEntry& source,
                                const SPOEntry& target) {
    return similarityTable[static_cast<std::size_t>(comparison.function)](
        sourceRepository, targetRepository, source, target, comparison.sourcePredicate,
        comparison.targetPredicate);
}

}  // namespace lodmatch
