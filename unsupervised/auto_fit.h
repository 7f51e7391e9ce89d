// The auto job's second half: a Fellegi-Sunter model fitted without labels on the compared
// candidates, each candidate's match probability with its rivals competing, and the links
// those probabilities keep under the threshold and cardinality.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/pair_key.h"
#include "unsupervised/auto_job.h"
#include "unsupervised/candidate_comparisons.h"
#include "unsupervised/shape_models.h"

namespace lodmatch {

struct AutoFit {
    ShapeModels models;
    std::vector<double> weights;       // per candidate, in block order: its match weight
    std::vector<float> probabilities;  // and its probability with its rivals competing
    std::vector<ScoredPair> links;     // in key order
    // Where the cardinality lets a subject take several partners, the same weights held to one
    // partner a side: each subject's best partner is the model's surest decision, and the
    // self-trained trees learn from it. Empty under one to one, where they are the above.
    std::vector<float> oneToOneProbabilities;
    std::vector<ScoredPair> oneToOneLinks;
};

// The probabilities and links of the fit held to one partner a side.
const std::vector<float>& oneToOneProbabilities(const AutoFit& fit);
const std::vector<ScoredPair>& oneToOneLinks(const AutoFit& fit);

// Fits the model on the comparisons the auto job plans (the first `unsupervisedComparisons`
// of the plan) and chooses the links.
AutoFit fitAutoLinks(const CandidateComparisons& compared, const AutoSettings& settings,
                     int32_t threads);

// The `.model` text: settings, the share of matches, the candidates and links, and per
// comparison its levels with their m, u and weights.
std::string autoModelText(const CandidateComparisons& compared, const AutoSettings& settings,
                          const AutoFit& fit);

}  // namespace lodmatch
