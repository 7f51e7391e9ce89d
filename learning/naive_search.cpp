#include "learning/naive_search.h"

#include "learning/goal_function.h"
#include "learning/learning_output.h"

namespace lodmatch {

void learnNaive(LearningTask& task) {
    Configuration& t = task.configuration;
    if (t.comparisons.empty()) return;
    GoalWorkspace training(task.training);
    const std::vector<Configuration> ranked = rankSingleFeatures(training, t, task.trainingLabels);
    DetailFile detail(task);
    for (const Configuration& single : ranked) detail.writeLine(configurationText(single));
    const FeatureRanks ranks = featureRanks(ranked, task.parameters.topsim, t.comparisons.size());
    if (ranks.count == 0) {
        detail.close();
        return;
    }
    t.features.clear();
    for (int32_t i = 0; i < ranks.count; ++i) {
        t.features.push_back(singleFeature(ranked[static_cast<std::size_t>(i)]));
    }
    training.fitThreshold(t, task.trainingLabels);
    printThreadText(goalLine(task.thread, t));
    t.validationResult = evaluateConfiguration(task.validation, task.validationLabels, t);
    finish(task, detail);
}

void learnAcceptAll(LearningTask& task) {
    Configuration& t = task.configuration;
    DetailFile detail(task);
    t.features.clear();
    for (std::size_t f = 0; f < t.comparisons.size(); ++f)
        t.features.push_back(static_cast<int32_t>(f));
    fitThreshold(task.training, t, task.trainingLabels);
    const std::string goal = goalLine(task.thread, t);
    printThreadText(goal);
    detail.writeLine(goal.substr(0, goal.size() - 1));  // the same text; writeLine ends it
    t.validationResult = evaluateConfiguration(task.validation, task.validationLabels, t);
    finish(task, detail);
}

}  // namespace lodmatch
