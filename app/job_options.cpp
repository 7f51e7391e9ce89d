/*
 * Checks the options of a job before it starts, so a missing or conflicting one is reported as a
 * usage error before the output directory is created or locked. checkJobOptions first walks the
 * table of required keys, then applies rules that a plain list cannot express, and last hands over
 * to the settings checks of the jobs themselves. It expects a job number that is not negative, as
 * it indexes the keyword table with it.
 */
#include "app/job_options.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/shard.h"
#include "base/system_parameters.h"
#include "filtering/filter_job.h"
#include "labels/split_job.h"
#include "learning/learning_job.h"
#include "matching/matching_job.h"
#include "matching/scoring.h"
#include "supervised/learn_job.h"
#include "unsupervised/auto_job.h"

namespace lodmatch {
namespace {

struct RequiredOptions {
    int32_t job;
    std::vector<const char*> keys;
};

// Options without which a job cannot run (collect has alternatives: checked below).
const std::vector<RequiredOptions> requiredOptions = {
    {jobAlign, {"src", "trg"}},
    {jobBlock, {"src", "trg", "align"}},
    {jobMatch, {"src", "trg", "align", "block"}},
    {jobFilter, {"score"}},
    {jobSplit, {"src", "label"}},
    {jobClink, {"src", "trg", "align", "split", "label"}},
    {jobClearn, {"split", "label", "align", "algorithm"}},
    {jobDefault, {"src", "trg"}},
    {jobSer, {"score", "label"}},
    {jobAuto, {"src", "trg"}},
    {jobLearn, {"src", "trg", "label"}},
    {jobReport, {"src", "trg"}},
};

bool given(const OptionMap& options, const char* key) {
    auto found = options.find(key);
    // A value that is empty or the bare word true counts as not given, so src=true is refused like
    // a missing src.
    return found != options.end() && !found->second.empty() && found->second != "true";
}

void requireOption(const OptionMap& options, const char* key, const std::string& job) {
    if (!given(options, key)) failUsage("option", key, "is required by job=" + job);
}

// collect reports on one kind of file; each kind needs its companions.
void checkCollectOptions(const OptionMap& options) {
    // Mere presence of either key starts this check, but both need a real value to pass; split=a
    // without fold names fold in the message.
    const bool parts = options.contains("split") || options.contains("fold");
    if (parts && !(given(options, "split") && given(options, "fold"))) {
        failUsage("option", given(options, "split") ? "fold" : "split",
                  "is required with the other (they name the parts to count)");
    }
    // This comes first, so label is demanded even when config, align or detail is given as well.
    if (given(options, "block") || given(options, "result")) {
        requireOption(options, "label", "collect with block= or result=");
        return;
    }
    if (given(options, "config") || given(options, "align") || given(options, "detail")) return;
    failUsage("option", "block, result, config, align or detail", "one is required by job=collect");
}

}  // namespace

int32_t splitRepeat(const OptionMap& options) {
    auto repeat = options.find("repeat");
    // Text that does not start with a number gives 0, which is left to checkSplitSettings to
    // judge.
    return repeat == options.end() ? 1 : std::atoi(repeat->second.c_str());
}

bool jobWritesOutputs(int32_t job) {
    return job != jobCollect && job != jobLearnBlock && job != jobNone;
}

void checkJobOptions(const OptionMap& options, const SystemParameters& parameters) {
    const std::string job(jobKeywords[static_cast<std::size_t>(parameters.job)]);
    for (const RequiredOptions& required : requiredOptions) {
        if (required.job != parameters.job) continue;
        for (const char* key : required.keys) requireOption(options, key, job);
    }
    if (parameters.job == jobCollect) checkCollectOptions(options);
    // A match run with detail other than 0 may go without config.
    if (parameters.job == jobMatch && parameters.detail == 0) requireOption(options, "config", job);
    if (parameters.job == jobBlock && options.contains("fold"))
        requireOption(options, "split", job);

    if (auto shard = options.find("shard"); shard != options.end()) {
        if (parameters.job != jobBlock && parameters.job != jobMatch) {
            failUsage("shard", shard->second, "splits job=block and job=match only");
        }
        if (options.contains("fold")) failUsage("shard", shard->second, "cannot split fold=");
        // The result is dropped; the call is made only for its checks on the text.
        parseShard("shard", shard->second);
    }
    if (parameters.job == jobMerge) requireOption(options, "parts", job);

    if (parameters.job == jobMatch || parameters.job == jobDefault)
        checkScoringSettings(parameters);
    if (parameters.job == jobFilter || parameters.job == jobDefault)
        checkFilterSettings(parameters);
    if (parameters.job == jobSplit) checkSplitSettings(parameters, splitRepeat(options));
    if (parameters.job == jobClearn) checkLearningSettings(parameters);
    // The returned settings are dropped; reading them here brings a bad value to light early, and
    // runAutoJob reads them again.
    if (parameters.job == jobAuto) readAutoSettings(options);
    if (parameters.job == jobLearn) readLearnSettings(options);
}

}  // namespace lodmatch
