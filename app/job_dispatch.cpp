#include "app/job_dispatch.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "alignment/alignment_job.h"
#include "alignment/property_alignment.h"
#include "app/default_pipeline.h"
#include "app/job_options.h"
#include "app/ranked_run.h"
#include "base/failure.h"
#include "base/output_lock.h"
#include "base/run_log.h"
#include "base/shard.h"
#include "blocking/block_key_learning.h"
#include "blocking/block_key_learning_job.h"
#include "blocking/blocking_job.h"
#include "distributed/mpi_session.h"
#include "distributed/part_merge.h"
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
#include "supervised/self_trained_job.h"
#include "unsupervised/auto_job.h"

namespace lodmatch {
namespace {

// Every handler sees the option map (some jobs read keys that are not parameters) and its own
// copy of the parameters.
using JobHandler = void (*)(const OptionMap& options, SystemParameters parameters);

void runNothing(const OptionMap&, SystemParameters) {}

// The share that "shard=i/K" names; the whole run without it.
Shard shardOption(const OptionMap& options) {
    auto shard = options.find("shard");
    return shard == options.end() ? Shard{} : parseShard("shard", shard->second);
}

// With both "split" and "fold" on the command line, blocking is limited to the named parts.
void runBlockJob(const OptionMap& options, SystemParameters parameters) {
    auto fold = options.find("fold");
    if (options.contains("split") && fold != options.end()) {
        runBlockingForFolds(parameters, partMaskFromWords(fold->second));
    } else {
        runBlocking(parameters, shardOption(options));
    }
}

void runMatchJob(const OptionMap& options, SystemParameters parameters) {
    runMatching(parameters, shardOption(options));
}

// Joins the block and score files that shares 1..K wrote into the whole files.
void runMergeJob(const OptionMap& options, SystemParameters parameters) {
    int64_t parts = 0;
    readWholeNumberOption(options, "parts", 1, 4096, parts);
    bool merged = false;
    for (const char* suffix : {"block", "score"}) {
        if (!mergeParts(parameters.output, parameters.name, static_cast<int32_t>(parts), suffix)) {
            continue;
        }
        merged = true;
        writeConsoleAndLog(std::string("Merging,") + parameters.name + "," + suffix + "," +
                           std::to_string(parts));
    }
    if (!merged) {
        failData("", parameters.output + partName(parameters.name, 0, static_cast<int32_t>(parts)),
                 "no block or score part found");
    }
}

// Jobs that need only the parameters.
template <void (*handler)(SystemParameters)>
void runWithParameters(const OptionMap&, SystemParameters parameters) {
    handler(parameters);
}

void runFilterJob(const OptionMap&, SystemParameters parameters) {
    runFiltering(parameters);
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
    } else if (readAutoSettings(options).refineWithTrees) {
        runSelfTrainedAuto(options, parameters);
        reportRun(options, parameters, ".model");
    } else {
        runSharedAuto(options, parameters, {});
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
    runMatchJob,                             // match
    runFilterJob,                            // filter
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
    runMergeJob,                             // merge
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

bool autoSharesOverRanks(const OptionMap& options) {
    return !options.contains("model") && !readAutoSettings(options).refineWithTrees;
}

void runSharedAuto(const OptionMap& options, SystemParameters parameters,
                   const RankExchange& ranks) {
    runAutoRefinedWhenUnsure(options, parameters, ranks);
    if (ranks.first()) reportRun(options, parameters, ".model");
}

void createOutputDirectory(const OptionMap& options) {
    auto output = options.find("output");
    if (output == options.end()) return;
    std::error_code error;
    std::filesystem::create_directories(output->second, error);
    if (error) failData("output", output->second, "cannot create: " + error.message());
}

OutputLock lockOutputs(const SystemParameters& parameters) {
    OutputLock lock(parameters.output + parameters.name);
    removeStaleTemporariesOf(parameters.output, {parameters.name + ".", parameters.name + "_"},
                             "lodmatch");
    removeStaleTemporariesOf(parameters.temp, {parameters.name, "detail_" + parameters.name + "_"},
                             "lodmatch");
    return lock;
}

void runJob(OptionMap options) {
    SystemParameters parameters = parseSystemParameters(options);
    if (parameters.job < 0) return;
    checkJobOptions(options, parameters);
    // A share writes files of its own stem, so shares run side by side under one name.
    if (options.contains("shard"))
        parameters.name = partName(parameters.name, shardOption(options));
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
           "  ontology=FILE[,FILE] job=auto, job=learn: classes declared disjoint\n"
           "                      (owl:disjointWith) never link\n"
           "  refine=trees        job=auto: trees trained on the model's confident links\n"
           "                      choose the links (self-training)\n"
           "  label=FILE folds=5 seed=1 rounds=100   job=learn: labelled links in, a classifier\n"
           "                      cross-validated and applied\n"
           "  result= model=      job=report: with align= block= score= label=, an HTML page\n"
           "  shard=i/K           job=block, job=match: share i of K, written as\n"
           "                      <name>-part<i>of<K>; job=merge parts=K joins them\n"
           "                      (under mpirun -np K, block, match, filter, default and\n"
           "                      auto split alone)\n"
           "\n"
           "example:\n"
           "  lodmatch job=auto src=repo/source trg=repo/target output=out name=demo\n";
}

namespace {

// Parses, checks and runs one job; prints Start and Finish around it. Under an MPI launch
// of several ranks the job runs split over them, and only rank 0 speaks and logs.
int runCommandLine(int argc, const char* const* argv, const MpiSession* mpi) {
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
    const bool ranked = mpi != nullptr && mpi->size() > 1;
    if (ranked && mpi->rank() != 0) {
        std::cout.rdbuf(nullptr);
        options["log"] = "/dev/null";
    }
    openRunLog(options["log"]);
    std::cout << "Start: " << timestamp() << std::endl;
    if (ranked) {
        runJobOnRanks(options, *mpi);
    } else {
        runJob(options);
    }
    if (!closeRunLog()) failData("log", options["log"], systemReason("cannot write the run log"));
    std::cout << "Finish: " << timestamp() << std::endl;
    return exitSuccess;
}

int reportFailure(int exitCode, std::string_view prefix, std::string_view message) {
    std::cout.flush();
    std::cerr << "lodmatch: " << prefix << message << std::endl;
    closeRunLog();
    return exitCode;
}

// Runs the command line and turns whatever stops it into a message and an exit code.
int runReportingFailures(int argc, const char* const* argv, const MpiSession* mpi) {
    // A rank's failure names the rank: the launcher shows every rank's standard error.
    const std::string prefix =
        mpi != nullptr && mpi->size() > 1
            ? "rank " + std::to_string(mpi->rank()) + " of " + std::to_string(mpi->size()) + ": "
            : "";
    try {
        return runCommandLine(argc, argv, mpi);
    } catch (const Failure& failure) {
        return reportFailure(failure.exitCode(), prefix, failure.what());
    } catch (const std::bad_alloc&) {
        return reportFailure(exitDataError, prefix, "out of memory");
    } catch (const std::system_error& error) {
        return reportFailure(exitDataError, prefix,
                             failureMessage("", error.what(), "system error"));
    } catch (const std::exception& error) {
        return reportFailure(exitDataError, prefix,
                             failureMessage("", error.what(), "internal error"));
    }
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
    if (!MpiSession::launched()) return runReportingFailures(argc, argv, nullptr);
    MpiSession mpi;
    const int exitCode = runReportingFailures(argc, argv, &mpi);
    // One rank's failure ends them all: the others may be waiting for it.
    if (exitCode != exitSuccess && mpi.size() > 1) mpi.abortAll(exitCode);
    return exitCode;
}

}  // namespace lodmatch
