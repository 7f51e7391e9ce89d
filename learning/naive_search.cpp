/*
 * Builds a feature set without searching combinations: learnNaive joins the best-ranked single
 * comparisons, learnAcceptAll takes them all. Both then fit the acceptance threshold on the
 * training pairs, print the goal, evaluate on the validation pairs and call finish. That order
 * matters, since validation applies the threshold just fitted and the Finished line reports both
 * results.
 */
#include "learning/naive_search.h"

#include "learning/goal_function.h"
#include "learning/learning_output.h"

namespace lodmatch {

void learnNaive(LearningTask& task) {
    Configuration& learned = task.configuration;
    if (learned.comparisons.empty()) return;
    GoalWorkspace training(task.training);
    // Each ranked entry is a configuration with a single feature, so its text can go to the detail
    // file as it stands.
    const std::vector<Configuration> ranked =
        rankSingleFeatures(training, learned, task.trainingLabels);
    DetailFile detail(task);
    for (const Configuration& single : ranked) detail.writeLine(configurationText(single));
    const FeatureRanks ranks =
        featureRanks(ranked, task.parameters.topsim, learned.comparisons.size());
    // With nothing ranked high enough, the detail file is still closed into place, but there is no
    // fit and no Finished line.
    if (ranks.count == 0) {
        detail.close();
        return;
    }
    learned.features.clear();
    for (int32_t i = 0; i < ranks.count; ++i) {
        learned.features.push_back(singleFeature(ranked[static_cast<std::size_t>(i)]));
    }
    training.fitThreshold(learned, task.trainingLabels);
    printThreadText(task, goalLine(task.thread, learned));
    learned.validationResult =
        evaluateConfiguration(task.validation, task.validationLabels, learned);
    finish(task, detail);
}

void learnAcceptAll(LearningTask& task) {
    Configuration& learned = task.configuration;
    DetailFile detail(task);
    learned.features.clear();
    for (std::size_t f = 0; f < learned.comparisons.size(); ++f)
        learned.features.push_back(static_cast<int32_t>(f));
    // topsim plays no part here; the threshold is fitted once, for the full set.
    fitThreshold(task.training, learned, task.trainingLabels);
    const std::string goal = goalLine(task.thread, learned);
    printThreadText(task, goal);
    detail.writeLine(goal.substr(0, goal.size() - 1));  // the same text; writeLine ends it
    learned.validationResult =
        evaluateConfiguration(task.validation, task.validationLabels, learned);
    finish(task, detail);
}

}  // namespace lodmatch
