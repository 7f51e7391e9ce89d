/*
 * Scores one source token list against one target token list. The set and cosine scores sort
 * copies of both lists and walk them in step with two indices, so the order of the input does not
 * matter to them. The BM25 scores multiply the Jaccard score by a sum taken over the lists in
 * their given order. Working space is local to each call, and the frequency maps are only read.
 */
#include "similarity/token_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "similarity/scratch_array.h"

namespace lodmatch {
namespace {

// Token lists are the tokens of one value: a few dozen at most in practice.
constexpr std::size_t localTokens = 64;
using TokenScratch = ScratchArray<int32_t, localTokens>;

// Sorts the distinct ids of `list` into `out`; returns how many there are.
std::size_t sortedDistinct(TokenIds list, TokenScratch& out) {
    // Works on a copy because sorting and std::unique rearrange, and bm25Score still needs the
    // given order afterwards. `out` must hold list.size() elements. {7, 3, 7, 5} becomes 3, 5, 7
    // and returns 3; what lies beyond that count is leftover, so callers must use the count, not
    // out.size().
    std::copy(list.begin(), list.end(), out.data());
    std::sort(out.data(), out.data() + list.size());
    return static_cast<std::size_t>(std::unique(out.data(), out.data() + list.size()) - out.data());
}

// Both lists must be ascending; repeats do no harm. The smaller head can be dropped because
// everything left in the other list is larger.
bool sharesToken(const int32_t* a, std::size_t na, const int32_t* b, std::size_t nb) {
    for (std::size_t i = 0, j = 0; i < na && j < nb;) {
        if (a[i] == b[j]) return true;
        if (a[i] < b[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return false;
}

struct SetSizes {
    std::size_t intersection;
    std::size_t unionSize;
};

SetSizes setSizes(TokenIds a, TokenIds b) {
    TokenScratch sa(a.size());
    TokenScratch sb(b.size());
    const std::size_t na = sortedDistinct(a, sa);
    const std::size_t nb = sortedDistinct(b, sb);
    std::size_t common = 0;
    for (std::size_t i = 0, j = 0; i < na && j < nb;) {
        if (sa[i] < sb[j]) {
            ++i;
        } else if (sb[j] < sa[i]) {
            ++j;
        } else {
            ++common;
            ++i;
            ++j;
        }
    }
    // Shared ids are in both counts, so they are taken off once: {1, 2, 2, 3} and {2, 3, 4} have 3
    // distinct ids each and 2 in common, a union of 4.
    return {common, na + nb - common};
}

// An unknown token weighs 0 and so adds nothing to a sum.
float lookup(const FrequencyMap& map, int32_t token) {
    auto found = map.find(token);
    return found == map.end() ? 0.0f : found->second;
}

// ((tf * idf) * 2.2) / (tf + 0.3) of each position of B.
void bm25Terms(TokenIds b, const FrequencyMap& termFrequencies, const FrequencyMap& idf,
               float* terms) {
    for (std::size_t j = 0; j < b.size(); ++j) {
        const float tf = lookup(termFrequencies, b[j]);
        // The 0.3 keeps the divisor above zero when tf is 0, where the term is 0. With tf 1 and
        // idf 2 it is 4.4 / 1.3, about 3.38.
        terms[j] = tf * lookup(idf, b[j]) * 2.2f / (tf + 0.3f);
    }
}

template <bool positionWeighted>
float bm25Score(TokenIds a, TokenIds b, const FrequencyMap& termFrequencies,
                const FrequencyMap& idf) {
    const float jaccard = jaccardScore(a, b);
    // Without a shared token no position can match, so the lookups are skipped. Two empty lists
    // give a NaN Jaccard, which passes this test and makes the result NaN.
    if (jaccard == 0.0f) return 0.0f;
    ScratchArray<float, localTokens> terms(b.size());
    bm25Terms(b, termFrequencies, idf, terms.data());
    // The lists go in unsorted, since positions count here; terms[j] belongs to b[j], repeats
    // included.
    const float sum = equalPositionSum<positionWeighted>(a.data(), a.size(), b.data(), b.size(),
                                                         [&](std::size_t j) { return terms[j]; });
    return jaccard * sum;
}

}  // namespace

// Does what sortedDistinct does, but returns a vector of its own that can outlive the call.
std::vector<int32_t> tokenSet(TokenIds list) {
    std::vector<int32_t> set(list.begin(), list.end());
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
}

float jaccardScore(TokenIds a, TokenIds b) {
    const SetSizes sizes = setSizes(a, b);
    // The sets above give 2 / 4 = 0.5. One empty list gives 0, two give 0/0, a NaN that the
    // maximum over pairs passes over.
    return static_cast<float>(sizes.intersection) / static_cast<float>(sizes.unionSize);
}

float tfidfCosineScore(TokenIds a, TokenIds b, const FrequencyMap& sourceTermFrequencies,
                       const FrequencyMap& sourceIdf, const FrequencyMap& targetTermFrequencies,
                       const FrequencyMap& targetIdf) {
    TokenScratch sa(a.size());
    TokenScratch sb(b.size());
    const std::size_t na = sortedDistinct(a, sa);
    const std::size_t nb = sortedDistinct(b, sb);
    if (!sharesToken(sa.data(), na, sb.data(), nb)) return 0.0f;

    // The union in ascending id order.
    float normA = 0.0f;
    float normB = 0.0f;
    float dot = 0.0f;
    // Each round takes the smallest id left, from both lists when they agree: {2, 5} and {5, 9}
    // yield 2, 5, 9. The ascending order also fixes the order of the float additions, so reordered
    // input gives the same bits.
    for (std::size_t i = 0, j = 0; i < na || j < nb;) {
        // When j == nb the loop condition guarantees i < na, so sa[i] is readable; the next line
        // mirrors this.
        const bool inA = j == nb || (i < na && sa[i] <= sb[j]);
        const bool inB = i == na || (j < nb && sb[j] <= sa[i]);
        const int32_t token = inA ? sa[i] : sb[j];
        float weightA = 0.0f;
        float weightB = 0.0f;
        if (inA) {
            weightA = lookup(sourceTermFrequencies, token) * lookup(sourceIdf, token);
            normA += weightA * weightA;
            ++i;
        }
        if (inB) {
            weightB = lookup(targetIdf, token) * lookup(targetTermFrequencies, token);
            normB += weightB * weightB;
            ++j;
        }
        if (weightA != 0.0f && weightB != 0.0f) dot += weightB * weightA;
    }
    // If the ids 2 and 5 weigh 1 and 2 in A, and 5 and 9 weigh 2 and 1 in B, this is 4 / sqrt(5 *
    // 5) = 0.8. A zero norm gives NaN.
    return dot / std::sqrt(normB * normA);
}

// Takes term frequencies from the lists themselves, by counting repeats; that is why they are
// sorted here but not made distinct.
float valueCosineScore(TokenIds a, TokenIds b, const FrequencyMap& sourceIdf,
                       const FrequencyMap& targetIdf) {
    TokenScratch sa(a.size());
    TokenScratch sb(b.size());
    std::copy(a.begin(), a.end(), sa.data());
    std::copy(b.begin(), b.end(), sb.data());
    std::sort(sa.data(), sa.data() + a.size());
    std::sort(sb.data(), sb.data() + b.size());
    if (!sharesToken(sa.data(), a.size(), sb.data(), b.size())) return 0.0f;
    // Each list in ascending order, a token's repeats in a run: its count is the run's length.
    const auto runEnd = [](const int32_t* list, std::size_t from, std::size_t size) {
        // Starts one past `from`, so a run has at least one element and the loop below advances
        // each time.
        std::size_t end = from + 1;
        while (end < size && list[end] == list[from]) ++end;
        return end;
    };
    double normA = 0;
    double normB = 0;
    double dot = 0;
    const std::size_t na = a.size();
    const std::size_t nb = b.size();
    for (std::size_t i = 0, j = 0; i < na || j < nb;) {
        const bool inA = j == nb || (i < na && sa[i] <= sb[j]);
        const bool inB = i == na || (j < nb && sb[j] <= sa[i]);
        const int32_t token = inA ? sa[i] : sb[j];
        double weightA = 0;
        double weightB = 0;
        if (inA) {
            const std::size_t end = runEnd(sa.data(), i, na);
            // In the list 4, 4, 9 the run of 4 ends at 2, so its weight is twice its IDF.
            weightA = static_cast<double>(end - i) * lookup(sourceIdf, token);
            normA += weightA * weightA;
            i = end;
        }
        if (inB) {
            const std::size_t end = runEnd(sb.data(), j, nb);
            weightB = static_cast<double>(end - j) * lookup(targetIdf, token);
            normB += weightB * weightB;
            j = end;
        }
        dot += weightA * weightB;
    }
    // Shared tokens may all weigh 0; returning here avoids 0/0. A positive dot needs a token with
    // weight on both sides, so both norms are then positive.
    if (dot <= 0) return 0.0f;
    return static_cast<float>(dot / std::sqrt(normA * normB));
}

float modifiedBm25Score(TokenIds a, TokenIds b, const FrequencyMap& targetTermFrequencies,
                        const FrequencyMap& targetIdf) {
    return bm25Score<true>(a, b, targetTermFrequencies, targetIdf);
}

float jaccardBm25Score(TokenIds a, TokenIds b, const FrequencyMap& targetTermFrequencies,
                       const FrequencyMap& targetIdf) {
    return bm25Score<false>(a, b, targetTermFrequencies, targetIdf);
}

}  // namespace lodmatch
