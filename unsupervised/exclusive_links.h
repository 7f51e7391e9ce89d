// Match probabilities when a subject may take part in one link only, and the links chosen
// under that rule.
//
// Held to one link, a subject has a match with probability pi (the matches the model expects
// over the subjects of its side, at most 0.999), spread over its candidates: a candidate
// competes with the subject's other candidates and with "no match",
//   p(i) = o_i / (1 + sum over the subject's competing candidates of o_j),
//   o = lambda / (1 - pi) x 2^w,
// so among several look-alikes none is sure, and a lone strong candidate stays sure. Where both
// sides are held to one link, the smaller of the two sides' probabilities counts.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pair_key.h"
#include "unsupervised/link_selection.h"

namespace lodmatch {

// The candidates with their match weights (log2 of the likelihood ratio) and what the model
// expects of them.
struct CompetingCandidates {
    const std::vector<PairKey>* pairs = nullptr;
    const std::vector<double>* weights = nullptr;
    double lambda = 0.01;  // share of matches among the candidates
    int32_t sourceCount = 0;
    int32_t targetCount = 0;
    Cardinality cardinality = Cardinality::oneToOne;
    int32_t threads = 1;  // for the assignment's preparations
};

// Each candidate's match odds, p / (1 - p), with every candidate of its subjects competing.
std::vector<double> exclusiveOdds(const CompetingCandidates& candidates);

// The unique-mapping assignment: candidates taken best first (by `probabilities`, then
// `tieBreak`, then key), each linked when its probability, recomputed over the candidates that
// still compete, reaches `threshold`. A candidate whose other subject is linked elsewhere no
// longer competes, so the pass repeats until no link is added: a source between two look-alike
// targets is linked once one of them has found its own partner. `probabilities` are raised to
// the recomputed figures. Without a side held to one link, every pair at the threshold.
std::vector<ScoredPair> assignExclusiveLinks(const CompetingCandidates& candidates,
                                             std::vector<float>& probabilities,
                                             const std::vector<float>& tieBreak, float threshold);

// Both at once, over one reckoning of the competition: `probabilities` set to each candidate's
// probability from exclusiveOdds, p = odds / (1 + odds), then the assignment over them.
std::vector<ScoredPair> exclusiveLinks(const CompetingCandidates& candidates,
                                       std::vector<float>& probabilities,
                                       const std::vector<float>& tieBreak, float threshold);

}  // namespace lodmatch
