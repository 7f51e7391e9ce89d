#include "matching/flat_token_scoring.h"

#include <cstdlib>

namespace lodmatch {
namespace {

constexpr int32_t jaccardFunction = 6;
constexpr int32_t modifiedBm25Function = 8;
constexpr int32_t jaccardBm25Function = 9;
constexpr float notComparable = -1.0f;

// |A ∩ B| / |A ∪ B| of two ascending distinct lists, as a float division of the counts.
float jaccard(const int32_t* a, uint32_t na, const int32_t* b, uint32_t nb) {
    uint32_t common = 0;
    for (uint32_t i = 0, j = 0; i < na && j < nb;) {
        if (a[i] < b[j]) {
            ++i;
        } else if (b[j] < a[i]) {
            ++j;
        } else {
            ++common;
            ++i;
            ++j;
        }
    }
    return static_cast<float>(common) / static_cast<float>(na + nb - common);
}

// The BM25 measures: the Jaccard of the sets times the sum of the target terms over equal
// positions, in source-major order; ModifiedBM25 weighs each by 1 / (|offset| + 1) from the
// first equal pair.
template <bool positionWeighted>
float bm25(const FlatArena& sourceArena, const FlatValue& x, const FlatArena& targetArena,
           const FlatValue& y) {
    const float similarity = jaccard(sourceArena.sets.data() + x.set, x.setCount,
                                     targetArena.sets.data() + y.set, y.setCount);
    if (similarity == 0.0f) return 0.0f;
    const int32_t* a = sourceArena.tokens.data() + x.tokens;
    const int32_t* b = targetArena.tokens.data() + y.tokens;
    const float* terms = targetArena.terms.data() + y.tokens;
    float sum = 0.0f;
    bool anchored = false;
    int32_t anchorI = 0;
    int32_t anchorJ = 0;
    for (uint32_t i = 0; i < x.tokenCount; ++i) {
        for (uint32_t j = 0; j < y.tokenCount; ++j) {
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
                sum += terms[j] * g;
            } else {
                sum += terms[j];
            }
        }
    }
    return similarity * sum;
}

float pairScore(int32_t function, const FlatArena& sourceArena, const FlatValue& x,
                const FlatArena& targetArena, const FlatValue& y) {
    switch (function) {
        case jaccardFunction:
            return jaccard(sourceArena.sets.data() + x.set, x.setCount,
                           targetArena.sets.data() + y.set, y.setCount);
        case modifiedBm25Function:
            return bm25<true>(sourceArena, x, targetArena, y);
        default:
            return bm25<false>(sourceArena, x, targetArena, y);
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
    for (const FlatComparisons::Feature& feature : plan.features) {
        const FlatSlot& xs = sources.slot(source, static_cast<std::size_t>(feature.sourceSlot));
        const FlatSlot& ys = targets.slot(target, static_cast<std::size_t>(feature.targetSlot));
        float best = notComparable;
        if (xs.present && ys.present) {
            // The largest pair score over all value pairs, from 0; a NaN is never taken.
            best = 0.0f;
            const FlatArena& sourceArena = sources.arena(source);
            const FlatArena& targetArena = targets.arena(target);
            for (uint32_t i = 0; i < xs.valueCount; ++i) {
                const FlatValue& x = sourceArena.values[xs.value + i];
                for (uint32_t j = 0; j < ys.valueCount; ++j) {
                    const float score = pairScore(feature.function, sourceArena, x, targetArena,
                                                  targetArena.values[ys.value + j]);
                    if (score > best) best = score;
                }
            }
        }
        values[feature.comparison] = best;
    }
}

}  // namespace lodmatch
