// Pair scores of the whole-value and character measures, on one source value and one target
// value. Scores are single-precision floats computed in a fixed order of operations, so every
// run gives the same bits. Two empty values give NaN where the division is 0/0 (Levenshtein,
// LongestCommonPrefix); callers taking a maximum skip it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lodmatch {

using CodePoints = std::span<const int32_t>;

// 1 when the bytes are equal, else 0.
float exactMatchingScore(std::string_view x, std::string_view y);

// 1 / (|x - y| + 1).
float reverseDifferenceScore(float x, float y);

// Edit distance, bit-parallel (Myers/Hyyrö): one machine word when the shorter list has at
// most 64 code points, blocks of words otherwise.
int32_t levenshteinDistance(CodePoints s, CodePoints t);
// The two-row dynamic programme for any length; the reference for the bit-parallel form.
int32_t levenshteinDistanceTwoRow(CodePoints s, CodePoints t);
// 1 - d / max(n, m).
float levenshteinScore(CodePoints s, CodePoints t);

// Jaro-Winkler with prefix scale 0.1 and a prefix of at most 4.
float jaroWinklerScore(CodePoints s, CodePoints t);
// The same with the plain scan of the matching window, for any length: the reference of the
// bit-parallel forms.
float jaroWinklerScorePlain(CodePoints s, CodePoints t);

// 2 L / (n + m), L the longest common run.
float longestCommonSubstringScore(CodePoints s, CodePoints t);
// The same walking every diagonal of the match matrix: the reference of the bit-parallel forms.
float longestCommonSubstringScorePlain(CodePoints s, CodePoints t);

// 2 P / (n + m), P the common prefix.
float longestCommonPrefixScore(CodePoints s, CodePoints t);
// The same on the texts, decoding as it walks (nothing is stored).
float longestCommonPrefixScore(std::string_view x, std::string_view y);

}  // namespace lodmatch
