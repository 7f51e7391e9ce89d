#include "matching/flat_token_scoring.h"

#include <bit>
#include <cstdlib>

#include "similarity/token_measures.h"

namespace lodmatch {
namespace {

constexpr int32_t jaccardFunction = 6;
constexpr int32_t modifiedBm25Function = 8;
constexpr int32_t jaccardBm25Function = 9;
constexpr float notComparable = -1.0f;

// |A ∩ B| / |A ∪ B| of two ascending distinct lists, as a float division of the counts.
float jaccard(const int32_t* a, uint32_t na, const int32_t* b, uint32_t nb) {
    // Steps without branches on the comparisons: token lists are short and their order
    // random, so branches would be mispredicted about every other step.
    uint32_t common = 0;
    for (uint32_t i = 0, j = 0; i < na && j < nb;) {
        const int32_t x = a[i];
        const int32_t y = b[j];
        common += static_cast<uint32_t>(x == y);
        i += static_cast<uint32_t>(x <= y);
        j += static_cast<uint32_t>(y <= x);
    }
    return static_cast<float>(common) / static_cast<float>(na + nb - common);
}

// A value's five words (see flat_entries.h), relative to its subject's first word.
struct ValueView {
    const int32_t* base;
    const int32_t* words;
    const int32_t* tokens() const { return base + words[0]; }
    uint32_t tokenCount() const { return static_cast<uint32_t>(words[1]); }
    const int32_t* set() const { return base + words[2]; }
    uint32_t setCount() const { return static_cast<uint32_t>(words[3]); }
    // The BM25 terms, floats stored bit for bit in the words.
    float term(uint32_t j) const {
        return std::bit_cast<float>(base[words[4] + static_cast<int32_t>(j)]);
    }
};

// The BM25 measures: the Jaccard of the sets times the sum of the target terms over equal
// positions, in source-major order; ModifiedBM25 weighs each by 1 / (|offset| + 1) from the
// first equal pair.
template <bool positionWeighted>
float bm25(const ValueView& x, const ValueView& y) {
    const float similarity = jaccard(x.set(), x.setCount(), y.set(), y.setCount());
    if (similarity == 0.0f) return 0.0f;
    const float sum = equalPositionSum<positionWeighted>(
        x.tokens(), x.tokenCount(), y.tokens(), y.tokenCount(),
        [&](std::size_t j) { return y.term(static_cast<uint32_t>(j)); });
    return similarity * sum;
}

float pairScore(int32_t function, const ValueView& x, const ValueView& y) {
    switch (function) {
        case jaccardFunction:
            return jaccard(x.set(), x.setCount(), y.set(), y.setCount());
        case modifiedBm25Function:
            return bm25<true>(x, y);
        default:
            return bm25<false>(x, y);
    }
}

}  // namespace

bool flatScoringApplies(const Configuration& configuration) {
    for (int32_t f : configuration.features) {
        const int32_t function = configuration.comparisons[static_cast<std::size_t>(f)].function;
        if (function != jaccardFunction && function != modifiedBm25Function &&
            function != jaccardBm25Function) {
            return false;
        }
    }
    return true;
}

FlatComparisons planFlatComparisons(const Configuration& configuration) {
    FlatComparisons plan;
    plan.targetLayout.withTerms = true;
    auto slotIn = [](FlatLayout& layout, int32_t predicate) {
        int32_t slot = layout.slotOf(predicate);
        if (slot < 0) {
            slot = static_cast<int32_t>(layout.predicates.size());
            layout.predicates.push_back(predicate);
        }
        return slot;
    };
    for (int32_t f : configuration.features) {
        const Comparison& comparison = configuration.comparisons[static_cast<std::size_t>(f)];
        plan.features.push_back({f, comparison.function,
                                 slotIn(plan.sourceLayout, comparison.sourcePredicate),
                                 slotIn(plan.targetLayout, comparison.targetPredicate)});
    }
    return plan;
}

void evaluateFlatFeatures(const FlatComparisons& plan, const FlatEntryTable& sources,
                          const FlatEntry& source, const FlatEntryTable& targets,
                          const FlatEntry& target, float* values) {
    const int32_t* sourceWords = sources.words(source);
    const int32_t* targetWords = targets.words(target);
    for (const FlatComparisons::Feature& feature : plan.features) {
        const int32_t* xs = sourceWords + feature.sourceSlot * flatSlotWords;
        const int32_t* ys = targetWords + feature.targetSlot * flatSlotWords;
        float best = notComparable;
        if (xs[0] != 0 && ys[0] != 0) {
            // The largest pair score over all value pairs, from 0; a NaN is never taken.
            best = 0.0f;
            for (int32_t i = 0; i < xs[1]; ++i) {
                const ValueView x{sourceWords, sourceWords + xs[2] + i * flatValueWords};
                for (int32_t j = 0; j < ys[1]; ++j) {
                    const ValueView y{targetWords, targetWords + ys[2] + j * flatValueWords};
                    const float score = pairScore(feature.function, x, y);
                    if (score > best) best = score;
                }
            }
        }
        values[feature.comparison] = best;
    }
}

}  // namespace lodmatch
