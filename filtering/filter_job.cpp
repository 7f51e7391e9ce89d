#include "filtering/filter_job.h"

#include <iostream>

#include "base/failure.h"
#include "filtering/link_filters.h"
#include "matching/configuration_file.h"

namespace lodmatch {

void checkFilterSettings(const SystemParameters& parameters) {
    if (parameters.topk < 0)
        failUsage("topk", std::to_string(parameters.topk), "must not be negative");
}

void runFiltering(SystemParameters parameters, const RankExchange& ranks) {
    checkFilterSettings(parameters);
    float threshold = 0.0f;
    float ratio = 1.0f;
    if (!parameters.config.empty()) {
        Configuration configuration;
        readConfiguration(parameters.config, configuration);
        threshold = configuration.threshold;
        ratio = configuration.filteringRatio;
    }
    std::cout << "\nThreshold=" << threshold << std::endl;
    if (parameters.topk != 0 && !ranks.first()) return;
    const std::vector<ScoredPair> links =
        parameters.topk != 0 ? filterTopK(parameters.score, parameters.topk, threshold)
                             : filterByRatio(parameters.score, ratio, threshold, parameters.thread,
                                             filterRecordsPerThread, ranks);
    if (ranks.first()) writeResultFile(parameters.output + parameters.name + ".result", links);
}

}  // namespace lodmatch
