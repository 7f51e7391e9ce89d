#include "supervised/candidate_rows.h"

#include <algorithm>
#include <limits>

#include "unsupervised/comparison_plan.h"
#include "unsupervised/fellegi_sunter.h"

namespace lodmatch {

namespace {

// The match weight of every candidate under the model the auto job fits, without labels, on
// the same candidates and its own comparisons (the first of the plan; the model reads only
// those of each row).
std::vector<double> unsupervisedWeights(const CandidateComparisons& compared) {
    std::vector<int32_t> levelCounts;
    for (int32_t c = 0; c < compared.unsupervisedComparisons; ++c)
        levelCounts.push_back(levelCount(compared.plan[static_cast<std::size_t>(c)].measure));
    const FellegiSunterModel model =
        fitWithoutLabels(levelCounts, compared.levels, compared.randomLevels,
                         std::min(compared.sourceCount, compared.targetCount));
    std::vector<double> weights(compared.levels.rows());
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = matchWeight(model, compared.levels.row(i));
    return weights;
}

}  // namespace

// Keeps a reference to `compared`, which must outlive the table. An empty `weights` switches off
// the three weight columns here, in columns() and in append().
CandidateFeatureTable::CandidateFeatureTable(const CandidateComparisons& compared,
                                             std::vector<double> weights)
    : compared_(compared),
      comparisons_(compared.plan.size()),
      weights_(std::move(weights)),
      sums_(compared.candidates.size(), 0.0f) {
    int32_t sourceIds = 0;
    int32_t targetIds = 0;
    for (PairKey key : compared.candidates) {
        // Subject ids index the arrays directly, so the highest id plus one slots are needed: ids
        // 0 and 4 take five, and the unused ones keep their starting values.
        sourceIds = std::max(sourceIds, pairSource(key) + 1);
        targetIds = std::max(targetIds, pairTarget(key) + 1);
    }
    const auto fresh = [&](std::size_t ids) {
        Best best;
        // Sums are never below 0 and a missing value is -1, so -1 gives way to any real figure.
        // Weights start at minus infinity because no lower bound is assumed for them.
        best.sums.assign(ids, -1.0f);
        best.columns.assign(ids * comparisons_, -1.0f);
        if (!weights_.empty()) best.weights.assign(ids, -std::numeric_limits<double>::infinity());
        return best;
    };
    ofSource_ = fresh(static_cast<std::size_t>(sourceIds));
    ofTarget_ = fresh(static_cast<std::size_t>(targetIds));
    for (std::size_t i = 0; i < compared.candidates.size(); ++i) {
        const float* values = compared.values.data() + i * comparisons_;
        // Missing values add nothing: 0.75, -1 and 0.5 sum to 1.25, not 0.25. The sum must be
        // complete before raise() reads it.
        for (std::size_t c = 0; c < comparisons_; ++c) sums_[i] += std::max(values[c], 0.0f);
        const PairKey key = compared.candidates[i];
        raise(ofSource_, static_cast<std::size_t>(pairSource(key)), i);
        raise(ofTarget_, static_cast<std::size_t>(pairTarget(key)), i);
    }
}

// Folds candidate `i` into the bests of one subject. A column stays at -1 only while the subject's
// candidates all lack that comparison.
void CandidateFeatureTable::raise(Best& best, std::size_t subject, std::size_t i) {
    best.sums[subject] = std::max(best.sums[subject], sums_[i]);
    const float* values = compared_.values.data() + i * comparisons_;
    float* columns = best.columns.data() + subject * comparisons_;
    for (std::size_t c = 0; c < comparisons_; ++c) columns[c] = std::max(columns[c], values[c]);
    if (!weights_.empty()) best.weights[subject] = std::max(best.weights[subject], weights_[i]);
}

int32_t CandidateFeatureTable::columns() const {
    // Must agree with what append() pushes, since the row width is taken from here: 4 comparisons
    // give 14 columns, or 17 with weights.
    return static_cast<int32_t>(comparisons_ * 3 + 2 + (weights_.empty() ? 0 : 3));
}

// The order of the pushes is the feature order a trained model relies on, so a change here makes
// saved models read the wrong inputs, even if the width stays the same.
void CandidateFeatureTable::append(std::size_t i, std::vector<float>& out) const {
    constexpr float missing = std::numeric_limits<float>::quiet_NaN();
    const float* values = compared_.values.data() + i * comparisons_;
    const PairKey key = compared_.candidates[i];
    const auto source = static_cast<std::size_t>(pairSource(key));
    const auto target = static_cast<std::size_t>(pairTarget(key));
    for (std::size_t c = 0; c < comparisons_; ++c)
        out.push_back(values[c] < 0 ? missing : values[c]);
    // The gap is 0 for the subject's best candidate and grows with distance: a best of 1.25
    // against an own sum of 0.75 gives 0.5.
    out.push_back(ofSource_.sums[source] - sums_[i]);
    out.push_back(ofTarget_.sums[target] - sums_[i]);
    for (const auto& [best, subject] :
         {std::pair{&ofSource_, source}, std::pair{&ofTarget_, target}}) {
        const float* columns = best->columns.data() + subject * comparisons_;
        for (std::size_t c = 0; c < comparisons_; ++c)
            out.push_back(values[c] < 0 ? missing : columns[c] - values[c]);
    }
    if (!weights_.empty()) {
        out.push_back(static_cast<float>(weights_[i]));
        // Subtracted as doubles and narrowed afterwards, so close weights keep their difference.
        out.push_back(static_cast<float>(ofSource_.weights[source] - weights_[i]));
        out.push_back(static_cast<float>(ofTarget_.weights[target] - weights_[i]));
    }
}

FeatureRows CandidateFeatureTable::rows(std::size_t begin, std::size_t end) const {
    FeatureRows rows;
    rows.columns = columns();
    // Takes the half-open range [begin, end); `end` must not be below `begin`, or the unsigned
    // difference wraps.
    rows.values.reserve((end - begin) * static_cast<std::size_t>(rows.columns));
    for (std::size_t i = begin; i < end; ++i) append(i, rows.values);
    return rows;
}

FeatureRows CandidateFeatureTable::rowsOf(const std::vector<std::size_t>& which) const {
    FeatureRows rows;
    rows.columns = columns();
    rows.values.reserve(which.size() * static_cast<std::size_t>(rows.columns));
    for (std::size_t i : which) append(i, rows.values);
    return rows;
}

FeatureRows candidateFeatures(const CandidateComparisons& compared, bool withWeight) {
    const CandidateFeatureTable table(
        compared, withWeight ? unsupervisedWeights(compared) : std::vector<double>());
    return table.rows(0, compared.candidates.size());
}

// Copies finished rows instead of computing them as the table's method does. Output row k is input
// row which[k], so order and repeats are kept.
FeatureRows rowsOf(const FeatureRows& features, const std::vector<std::size_t>& which) {
    FeatureRows rows;
    rows.columns = features.columns;
    const auto width = static_cast<std::size_t>(features.columns);
    rows.values.reserve(which.size() * width);
    for (std::size_t i : which) {
        // With a width of 14, row 3 starts at value 42.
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
    // `probabilities` runs parallel to `which`, not to the full candidate list: entry k belongs to
    // candidate which[k].
    for (std::size_t k = 0; k < which.size(); ++k) {
        float similarity = 0;
        // The same clamped sum the table keeps per candidate, worked out again because only the
        // comparisons are at hand.
        for (std::size_t c = 0; c < compared.plan.size(); ++c)
            similarity += std::max(compared.values[which[k] * compared.plan.size() + c], 0.0f);
        ranked[k] = {compared.candidates[which[k]], probabilities[k], similarity};
    }
    return selectLinks(std::move(ranked), threshold, cardinality);
}

}  // namespace lodmatch
