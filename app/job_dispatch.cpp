#include "app/job_dispatch.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "alignment/alignment_job.h"
#include "alignment/property_alignment.h"
#include "app/default_pipeline.h"
#include "app/job_options.h"
#include "base/failure.h"
#include "base/output_lock.h"
#include "base/run_log.h"
#include "blocking/block_key_learning.h"
#include "blocking/block_key_learning_job.h"
#include "blocking/blocking_job.h"
#include "evaluation/collect_job.h"
#include "export/feature_export.h"
#include "filtering/filter_job.h"
#include "labels/split_job.h"
#include "learning/learning_job.h"
#include "matching/matching_job.h"
#include "matching/scoring.h"
#include "reporting/report_job.h"
#include "supervised/learn_job.h"
#include "supervised/learned_model.h"
#include "unsupervised/auto_job.h"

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
void runCollectJob(const OptionMap& options, SystemParameters) {
    runCollect(options);
}

// The report of a finished auto or learn run, from the files it wrote (report=0: none).
void reportRun(const OptionMap& options, SystemParameters parameters, const char* modelSuffix) {
    auto report = options.find("report");
    if (report != options.end() && (report->second == "0" || report->second == "false")) return;
    const std::string stem = parameters.output + parameters.name;
    parameters.align = stem + ".align";
    parameters.block = stem + ".block";
    parameters.score = stem + ".score";
    OptionMap files = {{"result", stem + ".result"}};
    if (modelSuffix) files["model"] = stem + modelSuffix;
    if (!parameters.label.empty()) files["label"] = parameters.label;
    runReport(files, parameters);
}

// With model=FILE, the auto job applies a classifier the learn job wrote.
void runAutoJob(const OptionMap& options, SystemParameters parameters) {
    if (options.contains("model")) {
        runAutoWithLearnedModel(options, parameters);
        reportRun(options, parameters, nullptr);
    } else {
        runAuto(options, parameters);
        reportRun(options, parameters, ".model");
    }
}

void runLearnJob(const OptionMap& options, SystemParameters parameters) {
    runLearn(options, parameters);
    reportRun(options, parameters, ".learned");
}

// "repeat" (default 1) is read as by atoi.
void runSplitJob(const OptionMap& options, SystemParameters parameters) {
    runSplit(parameters, splitRepeat(options));
}

// Indexed by JobKind.
constexpr JobHandler jobHandlers[] = {
    runWithParameters<runAlignment>,         // align
    runBlockJob,                             // block
    runWithParameters<runMatching>,          // match
    runWithParameters<runFiltering>,         // filter
    runSplitJob,                             // split
    runCollectJob,                           // collect
    runWithParameters<runBlockKeyLearning>,  // clink
    runWithParameters<runLearningJob>,       // clearn
    runNothing,                              // learnblock
    runWithParameters<runDefaultPipeline>,   // default
    runWithParameters<runFeatureExport>,     // ser
    runAutoJob,                              // auto
    runLearnJob,                             // learn
    runReport,                               // report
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

void createOutputDirectory(const OptionMap& options) {
    auto output = options.find("output");
    if (output == options.end()) return;
    std::error_code error;
    std::filesystem::create_directories(output->second, error);
    if (error) failData("output", output->second, "cannot create: " + error.message());
}

// Holds the output stem for the job and clears what killed runs on it left behind.
OutputLock lockOutputs(const SystemParameters& parameters) {
    OutputLock lock(parameters.output + parameters.name);
    removeStaleTemporariesOf(parameters.output, {parameters.name + ".", parameters.name + "_"},
                             "lodmatch");
    removeStaleTemporariesOf(parameters.temp, {parameters.name, "detail_" + parameters.name + "_"},
                             "lodmatch");
    return lock;
}

}  // namespace

void runJob(OptionMap options) {
    const SystemParameters parameters = parseSystemParameters(options);
    if (parameters.job < 0) return;
    checkJobOptions(options, parameters);
    createOutputDirectory(options);
    OutputLock lock;
    if (jobWritesOutputs(parameters.job)) lock = lockOutputs(parameters);
    jobHandlers[parameters.job](options, parameters);
}

std::string usageText() {
    return "usage: lodmatch job=<job> [key=value ...]\n"
           "\n"
           "Finds the subjects of two RDF repositories that describe the same thing.\n"
           "\n"
           "jobs: " +
           knownJobs() +
           "\n"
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
           "  threshold=0.5 cardinality=1:1|1:n|n:1|n:m candidates=10   job=auto links\n"
           "  label=FILE folds=5 seed=1 rounds=100   job=learn: labelled links in, a classifier\n"
           "                      cross-validated and applied\n"
           "  result= model=      job=report: with align= block= score= label=, an HTML page\n"
           "\n"
           "example:\n"
           "  lodmatch job=auto src=repo/source trg=repo/target output=out name=demo\n";
}

namespace {

// Parses, checks and runs one job; prints Start and Finish around it.
int runCommandLine(int argc, const char* const* argv) {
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
        failUsage("job", job->second, "unknown (known jobs: " + knownJobs() + ")");
    }
    openRunLog(options["log"]);
    std::cout << "Start: " << timestamp() << std::endl;
    runJob(options);
    if (!closeRunLog()) failData("log", options["log"], systemReason("cannot write the run log"));
    std::cout << "Finish: " << timestamp() << std::endl;
    return exitSuccess;
}

int reportFailure(int exitCode, std::string_view message) {
    std::cout.flush();
    std::cerr << "lodmatch: " << message << std::endl;
    closeRunLog();
    return exitCode;
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
    try {
        return runCommandLine(argc, argv);
    } catch (const Failure& failure) {
        return reportFailure(failure.exitCode(), failure.what());
    } catch (const std::bad_alloc&) {
        return reportFailure(exitDataError, "out of memory");
    } catch (const std::system_error& error) {
        return reportFailure(exitDataError, failureMessage("", error.what(), "system error"));
    } catch (const std::exception& error) {
        return reportFailure(exitDataError, failureMessage("", error.what(), "internal error"));
    }
}

}  // namespace lodmatch
