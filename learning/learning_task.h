// What one learning thread receives: the shared inputs, its own configuration and settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/system_parameters.h"
#include "labels/labels.h"
#include "matching/configuration.h"

namespace lodmatch {

struct LearningTask {
    const std::vector<ScoreEntryEx>& training;    // shared, read-only
    const LabelSet& trainingLabels;               // shared, read-only
    const std::vector<ScoreEntryEx>& validation;  // shared, read-only
    const LabelSet& validationLabels;             // shared, read-only
    Configuration& configuration;                 // this thread's, written only by it
    SystemParameters parameters;
    std::string detailPrefix;  // the thread's detail file is detailPrefix + thread index
    int32_t thread = 0;        // 0 .. 15, also the configuration's kind code
    bool quiet = false;        // no console lines and no detail file (a search inside another job)
};

// A learning algorithm: leaves its result (features, thresholds, training and validation
// results) in task.configuration.
using LearningAlgorithm = void (*)(LearningTask& task);

}  // namespace lodmatch
