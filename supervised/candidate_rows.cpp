#include "supervised/candidate_rows.h"

#include <algorithm>
#include <limits>

namespace lodmatch {

FeatureRows rowsOf(const CandidateComparisons& compared, const std::vector<std::size_t>& which) {
    FeatureRows rows;
    rows.columns = static_cast<int32_t>(compared.plan.size());
    rows.values.reserve(which.size() * compared.plan.size());
    for (std::size_t i : which) {
        for (std::size_t c = 0; c < compared.plan.size(); ++c) {
            const float value = compared.values[i * compared.plan.size() + c];
            rows.values.push_back(value < 0 ? std::numeric_limits<float>::quiet_NaN() : value);
        }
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
