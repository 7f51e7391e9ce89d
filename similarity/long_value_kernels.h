// Kernels of the character measures for values longer than one machine word (65 code points
// and more): edit distance and common runs keep the pattern's positions as several 64-bit
// words, which each text character advances in a few word operations; Jaro's matching takes
// each code point's positions in order. They return exactly what the plain dynamic programmes
// return.
#pragma once

#include <cstdint>
#include <span>

namespace lodmatch {

using CodePoints = std::span<const int32_t>;

// Edit distance by Myers' block algorithm (Hyyrö's formulation). REQUIRES: pattern not empty.
int32_t levenshteinBlocks(CodePoints pattern, CodePoints text);

// Jaro's matching step: for each target position in order, the first unmatched source position
// inside the window holding the same code point. Writes the matched target and source code
// points (each in position order) and returns the match count; `targetHits` has room for one
// more than the matches can number, since each target one is written before it is known to match.
int32_t jaroMatchesLong(CodePoints source, CodePoints target, int32_t window, int32_t* targetHits,
                        int32_t* sourceHits);

// Length of the longest common run of the two lists.
int32_t longestRunBlocks(CodePoints pattern, CodePoints text);

}  // namespace lodmatch
