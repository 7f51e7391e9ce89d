/*
 * Compares the candidate pairs, fits the auto model to them, lets trees choose the links, and
 * writes the run. Each stage consumes what the one before it returned, so `compared` and `fit`
 * stay alive to the end, where the model text still describes them. The stage clock is lapped
 * after each stage, and its text closes the model text.
 */
#include "supervised/self_trained_job.h"

#include <algorithm>
#include <string>

#include "repository/token_dictionary.h"
#include "supervised/self_training.h"
#include "unsupervised/auto_fit.h"
#include "unsupervised/auto_job.h"
#include "unsupervised/candidate_comparisons.h"
#include "unsupervised/stage_clock.h"

namespace lodmatch {

void runSelfTrainedAuto(const OptionMap& options, SystemParameters parameters) {
    AutoSettings settings = readAutoSettings(options);
    // The trees read each comparison's value, not only its level.
    settings.valuesPerComparison = true;
    // No separator is added here: "out/" and "run" give "out/run", but "out" and "run" give
    // "outrun".
    const std::string stem = parameters.output + parameters.name;
    const int64_t start = now();
    // A thread count of 0 or below becomes 1.
    const int32_t threads = std::max(1, parameters.thread);
    StageClock clock;
    const CandidateComparisons compared = compareCandidates(parameters, settings, stem, clock);
    clearTokenDictionary();
    clock.lap("compare");
    const AutoFit fit = fitAutoLinks(compared, settings, threads);
    clock.lap("fit and links");
    TreeSettings trees;
    trees.threads = threads;
    const RefinedLinks refined =
        refineWithTrees(compared, fit, settings.threshold, settings.cardinality, trees);
    clock.lap("trees");
    writeAutoRun(parameters, start, compared.candidates, refined.probabilities, refined.links,
                 autoModelText(compared, settings, fit) + "\ntrees\t" +
                     std::to_string(refined.matches) + " matches, " +
                     std::to_string(refined.nonMatches) +
                     " non-matches\t(training rows: the model's links, their look-alikes and "
                     "unlikely pairs)\nlinks\t" +
                     std::to_string(refined.links.size()) + "\t(the trees')\n\nseconds" +
                     clock.text() + "\n");
}

}  // namespace lodmatch
