#include "supervised/candidate_rows.h"

#include <algorithm>
#include <limits>

#include "base/hash_map.h"

namespace lodmatch {

namespace {

// Each candidate's summed comparison values, and how far it lies below the best sum among the
// candidates of its source and among those of its target.
struct Context {
    std::vector<float> belowSourceBest;
    std::vector<float> belowTargetBest;
    // Per candidate and comparison: how far its value lies below the best value of that
    // comparison among its source's candidates, and among its target's.
    std::vector<float> columnBelowSource;
    std::vector<float> columnBelowTarget;
};

Context contextOf(const CandidateComparisons& compared) {
    const std::size_t columns = compared.plan.size();
    const std::size_t count = compared.candidates.size();
    std::vector<float> sums(count, 0.0f);
    HashMap<int32_t, float> bestOfSource;
    HashMap<int32_t, float> bestOfTarget;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < columns; ++c) {
            sums[i] += std::max(compared.values[i * columns + c], 0.0f);
        }
        const PairKey key = compared.candidates[i];
        float& source = bestOfSource.try_emplace(pairSource(key), sums[i]).first->second;
        source = std::max(source, sums[i]);
        float& target = bestOfTarget.try_emplace(pairTarget(key), sums[i]).first->second;
        target = std::max(target, sums[i]);
    }
    Context context;
    context.belowSourceBest.resize(count);
    context.belowTargetBest.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const PairKey key = compared.candidates[i];
        context.belowSourceBest[i] = bestOfSource.at(pairSource(key)) - sums[i];
        context.belowTargetBest[i] = bestOfTarget.at(pairTarget(key)) - sums[i];
    }
    HashMap<int32_t, std::vector<float>> columnBestOfSource;
    HashMap<int32_t, std::vector<float>> columnBestOfTarget;
    for (std::size_t i = 0; i < count; ++i) {
        const PairKey key = compared.candidates[i];
        for (auto* best :
             {&columnBestOfSource[pairSource(key)], &columnBestOfTarget[pairTarget(key)]}) {
            if (best->empty()) best->assign(columns, -1.0f);
            for (std::size_t c = 0; c < columns; ++c)
                (*best)[c] = std::max((*best)[c], compared.values[i * columns + c]);
        }
    }
    context.columnBelowSource.resize(count * columns);
    context.columnBelowTarget.resize(count * columns);
    for (std::size_t i = 0; i < count; ++i) {
        const PairKey key = compared.candidates[i];
        const std::vector<float>& source = columnBestOfSource.at(pairSource(key));
        const std::vector<float>& target = columnBestOfTarget.at(pairTarget(key));
        for (std::size_t c = 0; c < columns; ++c) {
            const float value = compared.values[i * columns + c];
            const bool missing = value < 0;
            context.columnBelowSource[i * columns + c] =
                missing ? std::numeric_limits<float>::quiet_NaN() : source[c] - value;
            context.columnBelowTarget[i * columns + c] =
                missing ? std::numeric_limits<float>::quiet_NaN() : target[c] - value;
        }
    }
    return context;
}

}  // namespace

FeatureRows rowsOf(const CandidateComparisons& compared, const std::vector<std::size_t>& which) {
    const Context context = contextOf(compared);
    FeatureRows rows;
    rows.columns = static_cast<int32_t>(compared.plan.size()) * 3 + 2;
    rows.values.reserve(which.size() * static_cast<std::size_t>(rows.columns));
    for (std::size_t i : which) {
        for (std::size_t c = 0; c < compared.plan.size(); ++c) {
            const float value = compared.values[i * compared.plan.size() + c];
            rows.values.push_back(value < 0 ? std::numeric_limits<float>::quiet_NaN() : value);
        }
        rows.values.push_back(context.belowSourceBest[i]);
        rows.values.push_back(context.belowTargetBest[i]);
        const std::size_t columns = compared.plan.size();
        for (std::size_t c = 0; c < columns; ++c)
            rows.values.push_back(context.columnBelowSource[i * columns + c]);
        for (std::size_t c = 0; c < columns; ++c)
            rows.values.push_back(context.columnBelowTarget[i * columns + c]);
    }
    return rows;
}

// The links kept among the given candidates: probability at least `threshold`, best first
// while the cardinality allows (equal probabilities by their summed comparison values).
std::vector<ScoredPair> linksOf(const CandidateComparisons& compared,
                                const std::vector<std::size_t>& which,
                                const std::vector<float>& probabilities, float threshold,
                                Cardinality cardinality) {
    std::vector<RankedPair> ranked(which.size());
    for (std::size_t k = 0; k < which.size(); ++k) {
        float similarity = 0;
        for (std::size_t c = 0; c < compared.plan.size(); ++c)
            similarity += std::max(compared.values[which[k] * compared.plan.size() + c], 0.0f);
        ranked[k] = {compared.candidates[which[k]], probabilities[k], similarity};
    }
    return selectLinks(std::move(ranked), threshold, cardinality);
}

}  // namespace lodmatch
