#include "supervised/candidate_rows.h"

#include <algorithm>
#include <limits>

#include "base/hash_map.h"
#include "unsupervised/comparison_plan.h"
#include "unsupervised/fellegi_sunter.h"

namespace lodmatch {

namespace {

// The best summed value, the best value of each comparison and the best unsupervised weight
// among the candidates of one subject.
struct Best {
    float sum = -1.0f;
    std::vector<float> columns;
    double weight = -std::numeric_limits<double>::infinity();
};

void raise(Best& best, float sum, const float* values, std::size_t columns, double weight) {
    best.sum = std::max(best.sum, sum);
    if (best.columns.empty()) best.columns.assign(columns, -1.0f);
    for (std::size_t c = 0; c < columns; ++c)
        best.columns[c] = std::max(best.columns[c], values[c]);
    best.weight = std::max(best.weight, weight);
}

// The match weight of every candidate under the model the auto job fits, without labels, on
// the same candidates and its own comparisons (the first of the plan; the model reads only
// those of each row).
std::vector<double> unsupervisedWeights(const CandidateComparisons& compared) {
    std::vector<int32_t> levelCounts;
    for (int32_t c = 0; c < compared.unsupervisedComparisons; ++c)
        levelCounts.push_back(levelCount(compared.plan[static_cast<std::size_t>(c)].measure));
    const FellegiSunterModel model =
        fitWithoutLabels(levelCounts, compared.levels, compared.randomLevels,
                         std::min(compared.sourceCount, compared.targetCount), 1.0);
    std::vector<double> weights(compared.levels.rows());
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = matchWeight(model, compared.levels.row(i));
    return weights;
}

}  // namespace

FeatureRows candidateFeatures(const CandidateComparisons& compared, bool withWeight) {
    const std::size_t columns = compared.plan.size();
    const std::size_t count = compared.candidates.size();
    const std::vector<double> weights =
        withWeight ? unsupervisedWeights(compared) : std::vector<double>(count, 0.0);
    std::vector<float> sums(count, 0.0f);
    HashMap<int32_t, Best> ofSource;
    HashMap<int32_t, Best> ofTarget;
    for (std::size_t i = 0; i < count; ++i) {
        const float* values = compared.values.data() + i * columns;
        for (std::size_t c = 0; c < columns; ++c) sums[i] += std::max(values[c], 0.0f);
        const PairKey key = compared.candidates[i];
        raise(ofSource[pairSource(key)], sums[i], values, columns, weights[i]);
        raise(ofTarget[pairTarget(key)], sums[i], values, columns, weights[i]);
    }
    constexpr float missing = std::numeric_limits<float>::quiet_NaN();
    FeatureRows rows;
    rows.columns = static_cast<int32_t>(columns * 3 + 2 + (withWeight ? 3 : 0));
    rows.values.reserve(count * static_cast<std::size_t>(rows.columns));
    for (std::size_t i = 0; i < count; ++i) {
        const float* values = compared.values.data() + i * columns;
        const PairKey key = compared.candidates[i];
        const Best& source = ofSource.at(pairSource(key));
        const Best& target = ofTarget.at(pairTarget(key));
        for (std::size_t c = 0; c < columns; ++c) {
            rows.values.push_back(values[c] < 0 ? missing : values[c]);
        }
        rows.values.push_back(source.sum - sums[i]);
        rows.values.push_back(target.sum - sums[i]);
        for (const Best* best : {&source, &target}) {
            for (std::size_t c = 0; c < columns; ++c) {
                rows.values.push_back(values[c] < 0 ? missing : best->columns[c] - values[c]);
            }
        }
        if (withWeight) {
            rows.values.push_back(static_cast<float>(weights[i]));
            rows.values.push_back(static_cast<float>(source.weight - weights[i]));
            rows.values.push_back(static_cast<float>(target.weight - weights[i]));
        }
    }
    return rows;
}

FeatureRows rowsOf(const FeatureRows& features, const std::vector<std::size_t>& which) {
    FeatureRows rows;
    rows.columns = features.columns;
    const auto width = static_cast<std::size_t>(features.columns);
    rows.values.reserve(which.size() * width);
    for (std::size_t i : which) {
        const auto row = features.values.begin() + static_cast<std::ptrdiff_t>(i * width);
        rows.values.insert(rows.values.end(), row, row + static_cast<std::ptrdiff_t>(width));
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
