#include "app/job_dispatch.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "alignment/property_alignment.h"
#include "blocking/block_key_learning.h"
#include "blocking/blocking_job.h"
#include "app/default_pipeline.h"
#include "base/failure.h"
#include "base/run_log.h"
#include "evaluation/collect_job.h"
#include "evaluation/split_job.h"
#include "export/feature_export.h"
#include "filtering/filter_job.h"
#include "learning/learning_job.h"
#include "matching/scoring.h"

namespace lodmatch {
namespace {

// Every handler sees the option map (some jobs read keys that are not parameters) and its own
// copy of the parameters.
using JobHandler = void (*)(const OptionMap& options, SystemParameters parameters);

void runNothing(const OptionMap&, SystemParameters) {}

// With both "split" and "fold" on the command line, blocking is limited to the named parts.
void runBlockJob(const OptionMap& options, SystemParameters parameters) {
    auto fold = options.find("fold");
    if (options.contains("split") && fold != options.end()) {
        runBlockingForFolds(parameters, partMaskFromWords(fold->second));
    } else {
        runBlocking(parameters);
    }
}

// Jobs that need only the parameters.
template <void (*handler)(SystemParameters)>
void runWithParameters(const OptionMap&, SystemParameters parameters) {
    handler(parameters);
}

// "collect" reads its inputs from the option map itself.
void runCollectJob(const OptionMap& options, SystemParameters) { runCollect(options); }

// "repeat" (default 1) is read as by atoi.
void runSplitJob(const OptionMap& options, SystemParameters parameters) {
    auto repeat = options.find("repeat");
    runSplit(parameters, repeat == options.end() ? 1 : std::atoi(repeat->second.c_str()));
}

// Indexed by JobKind.
constexpr JobHandler jobHandlers[] = {
    runWithParameters<runAlignment>,        // align
    runBlockJob,                            // block
    runWithParameters<runMatching>,         // match
    runWithParameters<runFiltering>,        // filter
    runSplitJob,                            // split
    runCollectJob,                          // collect
    runWithParameters<runBlockKeyLearning>, // clink
    runWithParameters<runLearningJob>,      // clearn
    runNothing,                             // learnblock
    runWithParameters<runDefaultPipeline>,  // default
    runWithParameters<runFeatureExport>,    // ser
};
static_assert(std::size(jobHandlers) == jobKeywords.size());

std::string knownJobs() {
    std::string list;
    for (std::string_view keyword : jobKeywords) {
        if (!list.empty()) list += ", ";
        list += keyword;
    }
    return list;
}

bool asksForHelp(const OptionMap& options) {
    auto job = options.find("job");
    return options.contains("help") || options.contains("--help") || options.contains("-h") ||
           (job != options.end() && job->second == "help");
}

}  // namespace

void runJob(OptionMap options) {
    const SystemParameters parameters = parseSystemParameters(options);
    if (auto output = options.find("output"); output != options.end()) {
        // An existing directory is fine; one that cannot be made shows when a job writes into it.
        std::error_code ignored;
        std::filesystem::create_directories(output->second, ignored);
    }
    if (parameters.job < 0) return;
    jobHandlers[parameters.job](options, parameters);
}

std::string usageText() {
    return "usage: lodmatch job=<job> [key=value ...]\n"
           "\n"
           "Finds the subjects of two RDF repositories that describe the same thing.\n"
           "\n"
           "jobs: " + knownJobs() + "\n"
           "\n"
           "main options:\n"
           "  src=DIR trg=DIR     source and target repository directories\n"
           "  output=DIR          directory of output files (default ./)\n"
           "  name=TEXT           stem of output file names (default unnamed)\n"
           "  align= block= score= config= split= label=   input files of later stages\n"
           "  thread=N            scoring threads (default 16)\n"
           "  algorithm=NAME      clearn search: naive, heuristic, exhaustive, infogain,\n"
           "                      genetic, acceptall\n"
           "  log=FILE            run log, appended to (default <timestamp>.txt)\n"
           "\n"
           "example:\n"
           "  lodmatch job=default src=repo/source trg=repo/target output=out name=demo\n";
}

int runProgram(int argc, const char* const* argv) {
    OptionMap options = parseCommandLine(argc, argv);
    if (asksForHelp(options)) {
        std::cout << usageText() << std::flush;
        return exitSuccess;
    }
    auto job = options.find("job");
    if (job == options.end()) {
        std::cout << usageText() << std::flush;
        return exitUsageError;
    }
    if (keywordIndex(jobKeywords, job->second) < 0) {
        std::cerr << "lodmatch: unknown job '" << job->second << "'; known jobs: " << knownJobs()
                  << std::endl;
        return exitUsageError;
    }

    openRunLog(options["log"]);
    std::cout << "Start: " << timestamp() << std::endl;
    int exitCode = exitSuccess;
    try {
        runJob(options);
        std::cout << "Finish: " << timestamp() << std::endl;
    } catch (const Failure& failure) {
        std::cout.flush();
        std::cerr << "lodmatch: " << failure.what() << std::endl;
        exitCode = failure.exitCode();
    } catch (const std::bad_alloc&) {
        std::cerr << "lodmatch: out of memory" << std::endl;
        exitCode = exitDataError;
    }
    closeRunLog();
    return exitCode;
}

}  // namespace lodmatch
