// A tiny labelled training list: five sources and five targets, the true pairs (i, i), and
// three comparisons whose single goals are 0.6 (A), 0 (B) and 0.4 (C).
#pragma once

#include <vector>

#include "labels/labels.h"
#include "matching/configuration.h"

namespace lodmatch::testing {

inline LabelSet diagonalLabels() {
    LabelSet labels;
    for (int32_t i = 0; i < 5; ++i) labels.insert(makePairKey(i, i));
    return labels;
}

inline std::vector<ScoreEntryEx> threeComparisonScores() {
    std::vector<ScoreEntryEx> scores;
    for (int32_t s = 0; s < 5; ++s) {
        for (int32_t t = 0; t < 5; ++t) scores.push_back({s, t, 1.0f, {-1, -1, -1}});
    }
    auto set = [&](int32_t s, int32_t t, std::size_t comparison, float value) {
        scores[static_cast<std::size_t>(s * 5 + t)].values[comparison] = value;
    };
    // A: three true pairs, two wrong ones of lower score.
    set(0, 0, 0, 1), set(1, 1, 0, 1), set(2, 2, 0, 1), set(3, 4, 0, 0.5f), set(4, 3, 0, 0.5f);
    // B: only wrong pairs.
    set(0, 1, 1, 1), set(1, 2, 1, 1), set(2, 3, 1, 1), set(3, 4, 1, 1), set(4, 0, 1, 1);
    // C: two true pairs, three wrong ones.
    set(0, 0, 2, 1), set(1, 1, 2, 1), set(2, 3, 2, 0.5f), set(3, 4, 2, 0.5f), set(4, 2, 2, 0.5f);
    return scores;
}

inline std::vector<Comparison> threeComparisons() {
    return {{0, 0, 9}, {1, 1, 9}, {2, 2, 9}};
}

}  // namespace lodmatch::testing
