/*
 * Turns a split, labels, an alignment and precomputed scores into one learned configuration.
 * runLearningJob checks the settings, loads the inputs and calls searchConfiguration, which runs
 * the chosen algorithm once per configuration kind. The threads share the score lists and label
 * sets read-only and each writes its own element of a configurations vector. When they are done,
 * winningConfiguration compares validation results, and the winner's features also decide which
 * alignment entries are written.
 */
#include "learning/learning_job.h"

#include <cstdio>
#include <exception>
#include <thread>

#include "base/failure.h"
#include "base/run_log.h"
#include "base/worker_threads.h"
#include "labels/data_split.h"
#include "learning/exhaustive_search.h"
#include "learning/genetic_search.h"
#include "learning/heuristic_search.h"
#include "learning/infogain_search.h"
#include "learning/naive_search.h"
#include "matching/configuration_file.h"
#include "matching/default_configuration.h"
#include "matching/score_file.h"
#include "repository/predicate_profile.h"

namespace lodmatch {

// Runs before input files are read, so unusable settings are reported early. The algorithm number
// comes first because the later limits depend on it. A negative topsim is accepted for infogain,
// which takes it to mean every comparison.
void checkLearningSettings(const SystemParameters& parameters) {
    if (parameters.algorithm < 0) {
        failUsage("algorithm", "",
                  "must be one of naive, heuristic, exhaustive, infogain, genetic, acceptall");
    }
    const bool ranked =
        parameters.algorithm == algorithmNaive || parameters.algorithm == algorithmHeuristic;
    if (ranked && parameters.topsim < 0) {
        failUsage("topsim", std::to_string(parameters.topsim), "must not be negative");
    }
    // The signature reserves bit 31 for rank -1, which leaves bits 0 to 30 for ranks. With topsim
    // 31 the ranks 0 to 30 still have a bit each; one more would share the reserved bit.
    if (parameters.algorithm == algorithmHeuristic && parameters.topsim > 31) {
        failUsage("topsim", std::to_string(parameters.topsim),
                  "must be at most 31 for heuristic (its feature-set signature has 32 bits)");
    }
    if (parameters.algorithm == algorithmExhaustive &&
        (parameters.topsim < 0 || parameters.topsim > exhaustiveTopsimLimit)) {
        failUsage("topsim", std::to_string(parameters.topsim),
                  "must be from 0 to 24 for exhaustive (2^topsim configurations per thread)");
    }
    if (parameters.algorithm == algorithmGenetic && parameters.popsize < 1) {
        failUsage("popsize", std::to_string(parameters.popsize), "must be at least 1");
    }
}

// The algorithm number from the parameters indexes this table directly, so the order here must
// stay in step with the numbering.
const std::array<LearningAlgorithm, 6> learningAlgorithms = {
    learnNaive, learnHeuristic, learnExhaustive, learnInfogain, learnGenetic, learnAcceptAll,
};

// F-measures 0.8, 0.9, 0.9 give index 2, since an equal later value replaces the earlier one. An
// empty list also gives 0, so a caller that indexes with the result needs at least one
// configuration.
std::size_t winningConfiguration(const std::vector<Configuration>& configurations) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < configurations.size(); ++k) {
        if (configurations[k].validationResult.fMeasure >=
            configurations[best].validationResult.fMeasure) {
            best = k;
        }
    }
    return best;
}

// Features count kind-0 entries only, so they must be mapped to entry positions first. With entry
// kinds 0, 1, 0, feature 1 stands for entry 2 but for token list 1. The list of features is taken
// by value because it is sorted and stripped of duplicates here.
Alignment reducedAlignment(const Alignment& alignment, std::vector<int32_t> features) {
    std::vector<std::size_t> kindZero;  // entry index of each comparison number
    for (std::size_t i = 0; i < alignment.entries.size(); ++i) {
        if (alignment.entries[i].kind == valueKindTokens) kindZero.push_back(i);
    }
    std::sort(features.begin(), features.end());
    features.erase(std::unique(features.begin(), features.end()), features.end());
    Alignment reduced;
    for (int32_t f : features) {
        const auto comparison = static_cast<std::size_t>(f);
        // at() throws for a feature beyond the last kind-0 entry. The token list beside it is
        // pushed for each entry, empty if the alignment has none, so both vectors stay the same
        // length.
        reduced.entries.push_back(alignment.entries[kindZero.at(comparison)]);
        // Token list k belongs to the k-th kind-0 entry.
        reduced.tokenLists.push_back(comparison < alignment.tokenLists.size()
                                         ? alignment.tokenLists[comparison]
                                         : TokenList{});
    }
    return reduced;
}

std::string detailPrefix(const SystemParameters& parameters) {
    return parameters.temp + "detail_" + parameters.name + "_" +
           std::to_string(parameters.algorithm) + "_thread";
}

Configuration searchConfiguration(const SystemParameters& parameters,
                                  const std::vector<Comparison>& comparisons,
                                  const std::vector<ScoreEntryEx>& training,
                                  const LabelSet& trainingLabels,
                                  const std::vector<ScoreEntryEx>& validation,
                                  const LabelSet& validationLabels, bool quiet) {
    const std::string prefix = detailPrefix(parameters);
    const LearningAlgorithm algorithm =
        learningAlgorithms[static_cast<std::size_t>(parameters.algorithm)];
    // Filled completely before the threads start: each task holds a reference to its element, and
    // growing the vector later could move the elements and leave those references dangling.
    std::vector<Configuration> configurations;
    for (int32_t k = 0; k < learningThreads; ++k) {
        // Position k holds kind code k, so the thread index names the kind too and the sixteen
        // threads cover each combination once.
        configurations.push_back(
            makeKindConfiguration(comparisons, parameters.filtering, kindFromCode(k)));
    }
    runOnThreads(learningThreads, [&](int32_t k) {
        LearningTask task{training,
                          trainingLabels,
                          validation,
                          validationLabels,
                          configurations[static_cast<std::size_t>(k)],
                          parameters,
                          prefix,
                          k,
                          quiet};
        algorithm(task);
    });
    // Chosen after runOnThreads has returned, when the validation results are in place. The copy
    // outlives the local vector.
    Configuration winner = copyConfiguration(configurations[winningConfiguration(configurations)]);
    // Searches such as naive leave features in rank order; sorting puts them in the order that
    // reducedAlignment gives its entries.
    std::sort(winner.features.begin(), winner.features.end());
    return winner;
}

void runLearningJob(SystemParameters parameters) {
    checkLearningSettings(parameters);
    const DataSplit split = readSplitFile(parameters.split);
    const LabelSet labels = readLabelFile(parameters.label);
    // Each part gets its own label set, so labels of validation pairs do not steer the fit on the
    // training pairs.
    const LabelSet trainingLabels = restrictLabels(labels, selectParts(split, trainingPart));
    const LabelSet validationLabels = restrictLabels(labels, selectParts(split, validationPart));
    const Alignment alignment = readAlignmentFile(parameters.align);
    const std::vector<Comparison> comparisons = comparisonsFromAlignment(alignment.entries);
    const std::string stem = parameters.output + parameters.name;
    const std::vector<ScoreEntryEx> training = readScoreList(stem + ".score.training");
    const std::vector<ScoreEntryEx> validation = readScoreList(stem + ".score.validation");
    for (const std::vector<ScoreEntryEx>* list : {&training, &validation}) {
        // Features index the values of a pair without a bounds check in scoreValues, so a score
        // file made for another alignment must be stopped here. An empty list has no first entry
        // to compare and passes.
        if (!list->empty() && list->front().values.size() != comparisons.size()) {
            failData("", list == &training ? stem + ".score.training" : stem + ".score.validation",
                     "holds " + std::to_string(list->front().values.size()) +
                         " values per pair, but the alignment gives " +
                         std::to_string(comparisons.size()) + " comparisons");
        }
    }
    // The clock covers the search alone, not the reading before it or the writing after it.
    const int64_t start = now();
    Configuration winner = searchConfiguration(parameters, comparisons, training, trainingLabels,
                                               validation, validationLabels, false);
    const int64_t seconds = now() - start;
    // The algorithm number in the suffix keeps results of different algorithms for the same name
    // in separate files.
    const std::string suffix = ".clearn." + std::to_string(parameters.algorithm);
    writeConfiguration(winner, stem + ".config" + suffix);
    writeAlignmentFile(stem + ".align" + suffix, reducedAlignment(alignment, winner.features));
    writeConsoleAndLog("Learning," + parameters.name + ".config" + suffix + "," +
                       configurationText(winner) + "," + std::to_string(seconds));
}

}  // namespace lodmatch
