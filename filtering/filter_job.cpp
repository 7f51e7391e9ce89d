#include "filtering/filter_job.h"

#include <algorithm>
#include <iostream>

#include "base/failure.h"
#include "base/memory_size.h"
#include "filtering/link_filters.h"
#include "matching/configuration_file.h"
#include "repository/data_source.h"

namespace lodmatch {
namespace {

// Each thread's run of the ratio filter keeps best-score arrays as long as the repositories' ids
// (grown by doubling, so up to twice that). Where the repositories are known, as in the default
// job, no more runs than half the memory budget left can hold: at 10^7 subjects a side a run
// takes up to 160 MB, and sixteen of them would outgrow the budget.
int32_t runsWithinMemory(const SystemParameters& parameters) {
    if (parameters.src.empty() || parameters.trg.empty()) return parameters.thread;
    int64_t ids = 0;
    try {
        ids = int64_t{DataSource(parameters.src).subjectCount} +
              DataSource(parameters.trg).subjectCount;
    } catch (const Failure&) {
        return parameters.thread;  // the filter itself reads no repository
    }
    const int64_t perRun = std::max<int64_t>(ids, 1) * static_cast<int64_t>(sizeof(float)) * 2;
    const int64_t available = (parameters.memory - residentBytes()) / 2;
    return static_cast<int32_t>(std::clamp<int64_t>(available / perRun, 1, parameters.thread));
}

}  // namespace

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
        parameters.topk != 0
            ? filterTopK(parameters.score, parameters.topk, threshold)
            : filterByRatio(parameters.score, ratio, threshold, runsWithinMemory(parameters),
                            filterRecordsPerThread, ranks);
    if (ranks.first()) writeResultFile(parameters.output + parameters.name + ".result", links);
}

}  // namespace lodmatch
