/*
 * Grows feature sets level by level, starting from the top ranked single comparisons. Each level
 * joins the frontier's sets in pairs, and a union that does at least as well as its better parent
 * enters the next frontier. Frontier and winner are held as positions in one growing list of
 * configurations, while recorded signatures stop a union from being fitted again. The search ends
 * when a level adds nothing to the frontier; the winner is then copied to the task and validated.
 */
#include "learning/heuristic_search.h"

#include <algorithm>
#include <cstdio>

#include "base/hash_map.h"
#include "learning/goal_function.h"
#include "learning/learning_output.h"

namespace lodmatch {
namespace {

float goal(const Configuration& configuration) {
    return configuration.trainingResult.fMeasure;
}

std::string levelLine(int32_t thread, int32_t level, std::size_t checked, std::size_t next,
                      float bestGoal) {
    char line[128];
    std::snprintf(line, sizeof(line), "[%-2d] loop:%-2d | check:%-4d | next:%-4d | goal:%.5f\n",
                  thread, level, static_cast<int>(checked), static_cast<int>(next),
                  static_cast<double>(bestGoal));
    return line;
}

std::vector<int32_t> sortedUnion(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    std::vector<int32_t> all(a);
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

}  // namespace

int64_t featureSignature(const std::vector<int32_t>& features, const std::vector<int32_t>& rank) {
    uint32_t word = 0;
    for (int32_t f : features) {
        const int32_t r = rank[static_cast<std::size_t>(f)];
        // Each feature sets the bit of its rank modulo 32: ranks 0 and 2 give 5. A feature without
        // a rank sets bit 31, which makes the widened signature negative.
        word |= r < 0 ? (uint32_t{1} << 31) : (uint32_t{1} << (r % 32));
    }
    return static_cast<int64_t>(static_cast<int32_t>(word));
}

void learnHeuristic(LearningTask& task) {
    Configuration& learned = task.configuration;
    if (learned.comparisons.empty()) return;
    DetailFile detail(task);
    GoalWorkspace training(task.training);
    std::vector<Configuration> all = rankSingleFeatures(training, learned, task.trainingLabels);
    for (const Configuration& single : all) detail.writeLine(configurationText(single));
    const FeatureRanks ranks =
        featureRanks(all, task.parameters.topsim, learned.comparisons.size());
    if (ranks.count <= 0) {
        detail.close();
        return;
    }
    // The cap of 20 bounds the reservation to about a million extra entries, however large topsim
    // is; beyond that the list grows as needed.
    all.reserve(all.size() + (std::size_t{1} << std::min(ranks.count, 20)));
    std::vector<std::size_t> frontier;
    for (int32_t i = 0; i < ranks.count; ++i) frontier.push_back(static_cast<std::size_t>(i));
    std::size_t best = 0;
    HashMap<int64_t, std::size_t> seen;
    printThreadText(task, levelLine(task.thread, 0, all.size(), frontier.size(), goal(all[best])));

    // A frontier of one set forms no pair, so `next` stays empty and the loop ends.
    for (int32_t level = 1; !frontier.empty(); ++level) {
        std::vector<std::size_t> next;
        for (std::size_t i = 0; i < frontier.size(); ++i) {
            for (std::size_t j = i + 1; j < frontier.size(); ++j) {
                // Copies, as `all` may grow and move while the candidate is built.
                const std::vector<int32_t> first = all[frontier[i]].features;
                const std::vector<int32_t> second = all[frontier[j]].features;
                const float parents = std::max(goal(all[frontier[i]]), goal(all[frontier[j]]));
                Configuration candidate = learned;
                candidate.features = sortedUnion(first, second);
                const int64_t signature = featureSignature(candidate.features, ranks.rank);
                // Joining a set with one of its own subsets gives the larger set again, which was
                // recorded when it was first tried.
                if (seen.contains(signature)) continue;
                training.fitThreshold(candidate, task.trainingLabels);
                const std::size_t position = all.size();
                // The test against the best can sit inside this one: frontier goals never exceed
                // the best so far, so a candidate below its better parent cannot win. A tie with
                // the best passes to the newer candidate.
                if (goal(candidate) >= parents) {
                    next.push_back(position);
                    if (goal(candidate) >= goal(all[best])) best = position;
                }
                seen[signature] = position;
                detail.writeLine(configurationText(candidate));
                all.push_back(std::move(candidate));
            }
        }
        frontier = std::move(next);
        printThreadText(
            task, levelLine(task.thread, level, all.size(), frontier.size(), goal(all[best])));
    }
    learned.threshold = all[best].threshold;
    learned.trainingResult = all[best].trainingResult;
    learned.features = all[best].features;
    learned.validationResult =
        evaluateConfiguration(task.validation, task.validationLabels, learned);
    finish(task, detail);
}

}  // namespace lodmatch
