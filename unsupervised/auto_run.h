// The auto job's two halves: compare and fit, then write. Between them, a caller may hand the
// fitted run to self-training instead (see unsureShare).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/command_line.h"
#include "base/rank_exchange.h"
#include "base/system_parameters.h"
#include "unsupervised/auto_fit.h"
#include "unsupervised/auto_job.h"
#include "unsupervised/candidate_comparisons.h"
#include "unsupervised/stage_clock.h"

namespace lodmatch {

// An auto run compared and fitted, not yet written.
struct FittedAutoRun {
    SystemParameters parameters;
    AutoSettings settings;
    CandidateComparisons compared;
    AutoFit fit;
    StageClock clock;
    int64_t start = 0;
};

// Compares the candidates and fits the model; under several ranks (`ranks`) every rank calls
// it, and only rank 0 gets the run back (the others have done their share). With
// `keepValues`, every candidate's comparison values are kept for the trees; without, only
// their sums (self-training reads the values again if the fit asks for it, see unsureShare).
std::optional<FittedAutoRun> fitAutoRun(const OptionMap& options, SystemParameters parameters,
                                        const RankExchange& ranks = {}, bool keepValues = false);

// Writes the run with the model's own probabilities and links; `refineLine` ("refine\t...")
// goes into the `.model` file after the model.
void writePlainAutoRun(FittedAutoRun& run, const std::string& refineLine);

// The model is unsure of a pair whose probability lies from this much to 1 minus it.
inline constexpr float unsureProbability = 0.05f;
// Self-training pays where the model is unsure of at least this many pairs per link: from 0.05
// (restaurants, DBLP-ACM) to 1.4 (the product sets, UOBM) on the public sets, where the trees
// match or beat the model on all but Walmart-Amazon; at most 0.0002 on generated people and
// none on the sets the model fits, where the trees would cost their time for nothing.
inline constexpr double unsureShareToRefine = 0.02;

// The candidates whose probability the model is unsure of, per link (per one when none).
double unsureShare(const AutoFit& fit);

}  // namespace lodmatch
