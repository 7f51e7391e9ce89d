#include "supervised/self_trained_job.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "repository/token_dictionary.h"
#include "supervised/self_training.h"
#include "unsupervised/auto_run.h"

namespace lodmatch {
namespace {

// Trains the trees on the fitted run's decisions and writes the run with their links.
void writeSelfTrainedRun(FittedAutoRun& run, const std::string& refineLine) {
    TreeSettings trees;
    trees.threads = std::max(1, run.parameters.thread);
    const RefinedLinks refined = refineWithTrees(run.compared, run.fit, run.settings.threshold,
                                                 run.settings.cardinality, trees);
    run.clock.lap("trees");
    writeAutoRun(
        run.parameters, run.start, run.compared.candidates, refined.probabilities, refined.links,
        autoModelText(run.compared, run.settings, run.fit) + "\n" + refineLine + "\ntrees\t" +
            std::to_string(refined.matches) + " matches, " + std::to_string(refined.nonMatches) +
            " non-matches\t(training rows: the model's links, their look-alikes and "
            "unlikely pairs)\nlinks\t" +
            std::to_string(refined.links.size()) + "\t(the trees')\n\nseconds" + run.clock.text() +
            "\n");
}

std::string shareText(double share) {
    char text[96];
    std::snprintf(text, sizeof(text), "unsure of %.3f candidates a link, %s %.2f", share,
                  share >= unsureShareToRefine ? "at least" : "below", unsureShareToRefine);
    return text;
}

}  // namespace

void runSelfTrainedAuto(const OptionMap& options, SystemParameters parameters) {
    // The trees read each comparison's value, not only its level.
    std::optional<FittedAutoRun> run = fitAutoRun(options, std::move(parameters), {}, true);
    writeSelfTrainedRun(*run, "refine\ttrees\t(refine=trees)");
}

void runAutoRefinedWhenUnsure(const OptionMap& options, SystemParameters parameters,
                              const RankExchange& ranks) {
    std::optional<FittedAutoRun> run = fitAutoRun(options, std::move(parameters), ranks);
    if (!run) return;
    const double share = unsureShare(run->fit);
    if (!run->settings.refineWhenUnsure || share < unsureShareToRefine) {
        writePlainAutoRun(*run, "refine\tnone\t(" + shareText(share) + ")");
        return;
    }
    // The values of the same candidates, compared again on this process alone: the block file
    // is written and the model fitted already.
    AutoSettings again = run->settings;
    again.valuesPerComparison = true;
    again.ranks = {};
    StageClock unused;
    CandidateComparisons values =
        compareCandidates(run->parameters, again, run->parameters.output + run->parameters.name,
                          unused, &run->compared.candidates);
    clearTokenDictionary();
    run->compared.values = std::move(values.values);
    run->clock.lap("values");
    writeSelfTrainedRun(*run, "refine\ttrees\t(" + shareText(share) + ")");
}

}  // namespace lodmatch
