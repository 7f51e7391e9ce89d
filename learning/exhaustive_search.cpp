/*
 * Fits the single comparisons, then tries combinations of the best ranked ones by counting through
 * a bit mask. Singles and combinations share one list, and the winner is remembered by its
 * position there. The task's configuration is the template for the candidates, so it receives the
 * winner's threshold, features and results only after the loop.
 */
#include "learning/exhaustive_search.h"

#include <cstdio>

#include "base/run_log.h"
#include "learning/goal_function.h"
#include "learning/learning_output.h"

namespace lodmatch {
namespace {

float goal(const Configuration& configuration) {
    return configuration.trainingResult.fMeasure;
}

// Console and run log, under one hold of the lock.
void report(const std::string& line) {
    std::lock_guard lock(consoleLogMutex);
    writeConsoleAndLogLocked(line);
}

}  // namespace

std::vector<int32_t> subsetFeatures(uint64_t j, const std::vector<int32_t>& top) {
    std::vector<int32_t> features;
    for (std::size_t i = 0; i < top.size(); ++i) {
        // Bit i stands for top[i]: j = 5 over {7, 2, 9} has bits 0 and 2 set and yields {7, 9}.
        if (j & (uint64_t{1} << i)) features.push_back(top[i]);
    }
    return features;
}

void learnExhaustive(LearningTask& task) {
    Configuration& learned = task.configuration;
    if (learned.comparisons.empty()) return;
    GoalWorkspace training(task.training);
    std::vector<Configuration> all = rankSingleFeatures(training, learned, task.trainingLabels);
    DetailFile detail(task);
    for (const Configuration& single : all) detail.writeLine(configurationText(single));
    const FeatureRanks ranks =
        featureRanks(all, task.parameters.topsim, learned.comparisons.size());
    // Happens when topsim is 0 or less; the learned threshold and features then stay as they were.
    if (ranks.count <= 0) {
        detail.close();
        return;
    }
    std::vector<int32_t> top;
    for (int32_t i = 0; i < ranks.count; ++i)
        top.push_back(singleFeature(all[static_cast<std::size_t>(i)]));
    const uint64_t subsets = uint64_t{1} << ranks.count;
    all.reserve(all.size() + subsets);
    std::size_t best = 0;
    for (uint64_t j = 1; j < subsets; ++j) {
        Configuration candidate = learned;
        candidate.features = subsetFeatures(j, top);
        // Single features are in the list already, so 3 top features add 4 candidates from 7
        // masks.
        if (candidate.features.size() >= 2) {
            training.fitThreshold(candidate, task.trainingLabels);
            // all.size() is the position the candidate takes when pushed below. The strict
            // comparison leaves a tie with the earlier entry, so a combination must beat the best
            // single to replace it.
            if (goal(candidate) > goal(all[best])) best = all.size();
            detail.writeLine(configurationText(candidate));
            all.push_back(std::move(candidate));
        }
        char line[96];
        std::snprintf(line, sizeof(line), "[%-2d] loop:%-2d | goal:%.5f", task.thread,
                      static_cast<int>(all.size()), static_cast<double>(goal(all[best])));
        report(line);
    }
    learned.threshold = all[best].threshold;
    learned.trainingResult = all[best].trainingResult;
    learned.features = all[best].features;
    learned.validationResult =
        evaluateConfiguration(task.validation, task.validationLabels, learned);
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "[%-2d] | Finished: ", task.thread);
    const std::string finished = prefix + configurationText(learned);
    report(finished);
    detail.writeLine(finished);
    detail.close();
}

}  // namespace lodmatch
