/*
 * Lets a learned configuration work on compared candidates: they are recast as score entries,
 * scored one by one, and the scored pairs are passed to the selection rule. Entries, scores and
 * pairs all follow the order of `which`, and that shared position is what links a score to its
 * candidate.
 */
#include "supervised/configuration_model.h"

#include <algorithm>

#include "learning/goal_function.h"

namespace lodmatch {

std::vector<ScoreEntryEx> scoreEntriesOf(const CandidateComparisons& compared,
                                         const std::vector<std::size_t>& which) {
    const std::size_t columns = compared.plan.size();
    std::vector<ScoreEntryEx> entries(which.size());
    for (std::size_t k = 0; k < which.size(); ++k) {
        ScoreEntryEx& entry = entries[k];
        const PairKey key = compared.candidates[which[k]];
        entry.source = pairSource(key);
        entry.target = pairTarget(key);
        entry.weight = 1.0f;
        entry.values.resize(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            // Raises the missing marker -1 to 0, so it cannot pull a combined score down.
            entry.values[c] = std::max(compared.values[which[k] * columns + c], 0.0f);
        }
    }
    return entries;
}

LabelSet labelsOfFolds(const LabelSet& labels, const HashMap<int32_t, int32_t>& fold,
                       const std::vector<int32_t>& folds) {
    LabelSet out;
    for (PairKey key : labels) {
        // A label whose source was given no fold is dropped, whatever `folds` holds.
        const auto found = fold.find(pairSource(key));
        if (found != fold.end() &&
            std::find(folds.begin(), folds.end(), found->second) != folds.end()) {
            out.insert(key);
        }
    }
    return out;
}

std::vector<Comparison> columnComparisons(std::size_t columns) {
    std::vector<Comparison> comparisons(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        // The column number stands in for both predicates: three columns give the pairs 0/0, 1/1
        // and 2/2.
        comparisons[c].sourcePredicate = static_cast<int32_t>(c);
        comparisons[c].targetPredicate = static_cast<int32_t>(c);
    }
    return comparisons;
}

std::vector<float> configurationScores(const Configuration& configuration,
                                       const CandidateComparisons& compared,
                                       const std::vector<std::size_t>& which) {
    std::vector<float> scores;
    scores.reserve(which.size());
    for (const ScoreEntryEx& entry : scoreEntriesOf(compared, which)) {
        scores.push_back(scoreEntry(configuration, entry));
    }
    return scores;
}

// `scores` must come from the same `which` in the same order. Only these pairs reach the
// selection, so a subject's best score is its best within the subset, not among all candidates.
std::vector<ScoredPair> configurationLinks(const Configuration& configuration,
                                           const CandidateComparisons& compared,
                                           const std::vector<std::size_t>& which,
                                           const std::vector<float>& scores) {
    std::vector<ScoredTriple> pairs(which.size());
    for (std::size_t k = 0; k < which.size(); ++k) {
        const PairKey key = compared.candidates[which[k]];
        pairs[k] = {pairSource(key), pairTarget(key), scores[k]};
    }
    return selectPairs(pairs, configuration.filteringRatio, configuration.threshold);
}

}  // namespace lodmatch
