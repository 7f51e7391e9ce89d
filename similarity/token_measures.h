// Pair scores of the token measures, on the token-id lists A (source value) and B (target
// value). Term frequencies come from the subjects' entries and IDF values from the
// repositories; a token missing from either contributes 0, and lookups never insert.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/hash_map.h"

namespace lodmatch {

using TokenIds = std::span<const int32_t>;
using FrequencyMap = HashMap<int32_t, float>;

// The distinct ids of a list, ascending.
std::vector<int32_t> tokenSet(TokenIds list);

// |set(A) ∩ set(B)| / |set(A) ∪ set(B)|; NaN for two empty lists.
float jaccardScore(TokenIds a, TokenIds b);

// Cosine of the TF-IDF vectors of two values, each token weighted by how often it occurs in
// its own value (not in the whole subject) times its side's IDF; 0 without a common token.
float valueCosineScore(TokenIds a, TokenIds b, const FrequencyMap& sourceIdf,
                       const FrequencyMap& targetIdf);

// Cosine of the TF-IDF vectors over the distinct tokens; 0 without a common token.
float tfidfCosineScore(TokenIds a, TokenIds b, const FrequencyMap& sourceTermFrequencies,
                       const FrequencyMap& sourceIdf, const FrequencyMap& targetTermFrequencies,
                       const FrequencyMap& targetIdf);

// J(A, B) x sum over equal positions (i, j) of ((tf * idf) * 2.2) / (tf + 0.3) * g, tf and idf
// of the target side. ModifiedBM25: g = 1 / (|offset| + 1) with the offset measured from the
// first equal pair; JaccardBM25: g = 1.
float modifiedBm25Score(TokenIds a, TokenIds b, const FrequencyMap& targetTermFrequencies,
                        const FrequencyMap& targetIdf);
float jaccardBm25Score(TokenIds a, TokenIds b, const FrequencyMap& targetTermFrequencies,
                       const FrequencyMap& targetIdf);

// The sum of the BM25 measures: term(j) over every equal position (i, j), source-major;
// weighted by 1 / (|offset| + 1) from the first equal pair when `positionWeighted`. Shared by
// every form of the measures so that they add the same floats in the same order.
template <bool positionWeighted, typename Term>
float equalPositionSum(const int32_t* a, std::size_t na, const int32_t* b, std::size_t nb,
                       Term term) {
    float sum = 0.0f;
    bool anchored = false;
    int32_t anchorI = 0;
    int32_t anchorJ = 0;
    for (std::size_t i = 0; i < na; ++i) {
        for (std::size_t j = 0; j < nb; ++j) {
            if (a[i] != b[j]) continue;
            if constexpr (positionWeighted) {
                if (!anchored) {
                    anchored = true;
                    anchorI = static_cast<int32_t>(i);
                    anchorJ = static_cast<int32_t>(j);
                }
                const int32_t offset =
                    (static_cast<int32_t>(i) - anchorI) - (static_cast<int32_t>(j) - anchorJ);
                const float g = 1.0f / static_cast<float>(std::abs(offset) + 1);
                sum += term(j) * g;
            } else {
                sum += term(j);
            }
        }
    }
    return sum;
}

}  // namespace lodmatch
