/*
 * Scores a list of pairs under a configuration, keeps those close enough to the best scores of
 * their source and target, and compares them with the labels. A workspace maps ids to array slots
 * once, then serves many configurations over the same list. Fitting and evaluating both begin with
 * the same selection pass, which leaves scores and entry indices in members for them to read. The
 * ranking of single comparisons is built on fitting.
 */
#include "learning/goal_function.h"

#include <algorithm>
#include <limits>

#include "base/hash_map.h"
#include "evaluation/evaluate.h"
#include "filtering/mutual_best.h"

namespace lodmatch {
namespace {

// The eligibility of MutualBestSelection, for the array-based selection below.
bool eligible(float score, float threshold) {
    // A score of 0 is refused even at threshold 0.
    return score > 0.0f && score >= threshold;
}

}  // namespace

std::vector<ScoredPair> selectPairs(const std::vector<ScoredTriple>& pairs, float ratio,
                                    float threshold) {
    MutualBestSelection selection(ratio, threshold);
    // Every pair is observed before the first keeps call, as a later pair can still raise the best
    // score of a source or target.
    for (const ScoredTriple& pair : pairs) selection.observe(pair.source, pair.target, pair.score);
    std::vector<ScoredPair> kept;
    for (const ScoredTriple& pair : pairs) {
        if (selection.keeps(pair.source, pair.target, pair.score)) {
            kept.push_back({makePairKey(pair.source, pair.target), pair.score});
        }
    }
    return kept;
}

namespace {

// Gives every entry the slot of its subject id in a compact best-score array. Ids that fill
// their range densely map by subtraction; sparse ids (a few entries with far-apart ids) are
// numbered in sorted order, so memory follows the entries, never the span of the ids.
std::size_t assignSlots(const std::vector<ScoreEntryEx>& scores, int32_t ScoreEntryEx::*id,
                        std::vector<uint32_t>& slots) {
    slots.resize(scores.size());
    if (scores.empty()) return 0;
    int32_t smallest = std::numeric_limits<int32_t>::max();
    int32_t largest = std::numeric_limits<int32_t>::min();
    for (const ScoreEntryEx& entry : scores) {
        smallest = std::min(smallest, entry.*id);
        largest = std::max(largest, entry.*id);
    }
    // Widened to 64 bits because the distance between two int32_t ids can exceed int32_t.
    const auto span = static_cast<uint64_t>(int64_t{largest} - smallest + 1);
    // 100 entries allow a span of 1224: ids 5000 to 6200 (span 1201) map by subtraction, id 5003
    // to slot 3. The returned size then counts unused ids too.
    if (span <= 2 * static_cast<uint64_t>(scores.size()) + 1024) {
        for (std::size_t i = 0; i < scores.size(); ++i) {
            slots[i] = static_cast<uint32_t>(scores[i].*id - smallest);
        }
        return static_cast<std::size_t>(span);
    }
    std::vector<int32_t> ids;
    ids.reserve(scores.size());
    for (const ScoreEntryEx& entry : scores) ids.push_back(entry.*id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (std::size_t i = 0; i < scores.size(); ++i) {
        // Three entries with ids 10, 900000 and 10 get slots 0, 1 and 0; equal ids must share a
        // slot to share a best score.
        slots[i] = static_cast<uint32_t>(std::lower_bound(ids.begin(), ids.end(), scores[i].*id) -
                                         ids.begin());
    }
    return ids.size();
}

}  // namespace

// Keeps a reference to the list, not a copy: the list must outlive the workspace and stay
// unchanged, since slots are stored by entry position.
GoalWorkspace::GoalWorkspace(const std::vector<ScoreEntryEx>& scores) : scores_(scores) {
    bestOfSource_.assign(assignSlots(scores, &ScoreEntryEx::source, sourceSlot_), 0.0f);
    bestOfTarget_.assign(assignSlots(scores, &ScoreEntryEx::target, targetSlot_), 0.0f);
    score_.resize(scores.size());
    selected_.reserve(scores.size());
}

// Needs both best arrays to be all zero on entry and leaves them so; a best left over from one
// configuration would wrongly suppress pairs of the next.
void GoalWorkspace::select(const Configuration& configuration, float threshold) {
    const std::size_t n = scores_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const float score = scoreEntry(configuration, scores_[i]);
        score_[i] = score;
        if (!eligible(score, threshold)) continue;
        float& s = bestOfSource_[sourceSlot_[i]];
        s = std::max(s, score);
        float& t = bestOfTarget_[targetSlot_[i]];
        t = std::max(t, score);
    }
    selected_.clear();
    const float ratio = configuration.filteringRatio;
    // A second pass, because the bests are final only after the first. With ratio 0.9, a source
    // best of 0.8 and a target best of 0.6, a score of 0.7 is dropped, being below 0.72.
    for (std::size_t i = 0; i < n; ++i) {
        const float score = score_[i];
        if (!eligible(score, threshold)) continue;
        const float best = std::max(bestOfSource_[sourceSlot_[i]], bestOfTarget_[targetSlot_[i]]);
        if (score >= ratio * best) selected_.push_back(static_cast<uint32_t>(i));
    }
    // Clear only what this call touched, ready for the next.
    for (std::size_t i = 0; i < n; ++i) {
        bestOfSource_[sourceSlot_[i]] = 0.0f;
        bestOfTarget_[targetSlot_[i]] = 0.0f;
    }
}

void GoalWorkspace::fitThreshold(Configuration& configuration, const LabelSet& labels) {
    // The threshold passed in decides which pairs take part and is overwritten below, so fitting
    // the same configuration again starts from the fitted value.
    select(configuration, configuration.threshold);
    const std::size_t cut = std::min(labels.size(), selected_.size());
    // The `cut` best selected pairs, best first; equal scores keep list order.
    auto better = [&](uint32_t a, uint32_t b) {
        if (score_[a] != score_[b]) return score_[a] > score_[b];
        // The entry index breaks ties, since neither nth_element nor sort keeps the order of equal
        // elements.
        return a < b;
    };
    if (cut < selected_.size()) {
        std::nth_element(selected_.begin(), selected_.begin() + static_cast<std::ptrdiff_t>(cut),
                         selected_.end(), better);
    }
    std::sort(selected_.begin(), selected_.begin() + static_cast<std::ptrdiff_t>(cut), better);
    int64_t correct = 0;
    float threshold = 0.0f;
    for (std::size_t i = 0; i < cut; ++i) {
        const ScoreEntryEx& entry = scores_[selected_[i]];
        if (labels.contains(makePairKey(entry.source, entry.target))) {
            ++correct;
            // Scores never rise along the loop, so the last labelled pair sets the lowest
            // threshold. With 3 labels and selected scores 0.9 (labelled), 0.8 (not), 0.7
            // (labelled) and 0.6, cut is 3, correct is 2 and the threshold 0.7.
            threshold = score_[selected_[i]];
        }
    }
    configuration.threshold = threshold;
    configuration.trainingResult =
        evaluationOf(static_cast<int64_t>(labels.size()), static_cast<int64_t>(cut), correct);
}

Evaluation GoalWorkspace::evaluate(const Configuration& configuration, const LabelSet& labels) {
    select(configuration, configuration.threshold);
    int64_t correct = 0;
    for (uint32_t i : selected_) {
        correct += labels.contains(makePairKey(scores_[i].source, scores_[i].target));
    }
    return evaluationOf(static_cast<int64_t>(labels.size()), static_cast<int64_t>(selected_.size()),
                        correct);
}

void fitThreshold(const std::vector<ScoreEntryEx>& scores, Configuration& configuration,
                  const LabelSet& labels) {
    GoalWorkspace(scores).fitThreshold(configuration, labels);
}

Evaluation evaluateConfiguration(const std::vector<ScoreEntryEx>& scores, const LabelSet& labels,
                                 const Configuration& configuration) {
    return GoalWorkspace(scores).evaluate(configuration, labels);
}

std::vector<Configuration> rankSingleFeatures(GoalWorkspace& workspace, Configuration& thread,
                                              const LabelSet& labels) {
    std::vector<Configuration> ranked;
    for (std::size_t i = 0; i < thread.comparisons.size(); ++i) {
        Configuration single =
            makeKindConfiguration(thread.comparisons, thread.filteringRatio, thread.kind);
        single.features = {static_cast<int32_t>(i)};
        workspace.fitThreshold(single, labels);
        // Stored by comparison index, before the sort below reorders the list; featureThresholds
        // must already have an entry per comparison.
        thread.featureThresholds[i] = single.threshold;
        ranked.push_back(std::move(single));
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Configuration& a, const Configuration& b) {
                         return a.trainingResult.fMeasure > b.trainingResult.fMeasure;
                     });
    return ranked;
}

FeatureRanks featureRanks(const std::vector<Configuration>& ranked, int32_t limit,
                          std::size_t comparisons) {
    FeatureRanks result;
    result.count =
        static_cast<int32_t>(std::min<int64_t>(limit, static_cast<int64_t>(ranked.size())));
    result.rank.assign(comparisons, -1);
    // Relies on `ranked` being sorted by goal, so it can stop at the first goal of 0. Goals 0.8,
    // 0.5 and 0 with limit 3 give count 3, but the third feature keeps rank -1.
    for (int32_t i = 0;
         i < result.count && ranked[static_cast<std::size_t>(i)].trainingResult.fMeasure > 0.0f;
         ++i) {
        result.rank[static_cast<std::size_t>(singleFeature(ranked[static_cast<std::size_t>(i)]))] =
            i;
    }
    return result;
}

}  // namespace lodmatch
