// Self-training: the gradient-boosted trees of supervised learning, taught by the auto job's
// own confident decisions instead of labels.
//
// The Fellegi-Sunter model counts each comparison as independent evidence. On data where they
// are not (offers of one product line share their description and differ in a version number
// of the title), the sum misjudges the uncertain pairs. Its confident decisions still make a
// training set: each link a match, every other candidate of a linked subject (its look-alikes,
// unless the model still gives them a fair chance) and every candidate of two subjects without
// a likely partner a non-match. Trees trained on them, over the comparison values and how each
// candidate stands among its rivals, weigh the comparisons together and decide the rest.
#pragma once

#include <cstddef>
#include <vector>

#include "base/pair_key.h"
#include "supervised/boosted_trees.h"
#include "unsupervised/auto_fit.h"
#include "unsupervised/candidate_comparisons.h"

namespace lodmatch {

// Below this probability a subject whose candidates all stay under it has no likely partner.
// Set low: where the model misjudges (offers of one product worded apart), true pairs get
// probabilities of a few hundredths, and taught as non-matches they teach the trees to miss
// their like.
inline constexpr float unlikelyPartner = 0.005f;
// A look-alike of a linked subject that keeps this probability beside the link is no sure
// non-match (a second offer of the linked product, a partner the link took by mistake): it is
// left unlabelled.
inline constexpr float likelyLookAlike = 0.2f;
// The trees learn from about this many of the labelled candidates at most, drawn at random
// (fixed seed): enough for a few dozen features, and training time stays bounded.
inline constexpr std::size_t trainingRows = 200000;
// Candidates are given their probabilities this many at a time, so their feature rows are
// never all held at once.
inline constexpr std::size_t predictionChunk = std::size_t{1} << 20;

// The training rows the auto model's decisions give: candidate indexes with labels.
struct PseudoLabels {
    std::vector<std::size_t> rows;
    std::vector<float> labels;  // 1 a match, 0 not
};

PseudoLabels pseudoLabels(const std::vector<PairKey>& candidates, const AutoFit& fit);

// At most about `limit` of the labelled rows, each kept or not by a hash of its candidate
// index, so the same data always gives the same sample.
PseudoLabels sampleRows(const PseudoLabels& labelled, std::size_t limit);

struct RefinedLinks {
    std::vector<float> probabilities;  // per candidate, the trees' match probability
    std::vector<ScoredPair> links;
    std::size_t matches = 0;  // training rows of each label
    std::size_t nonMatches = 0;
};

// Trains trees on the pseudo-labels and keeps the links their probabilities give under
// `threshold` and `cardinality`. With no pseudo-match or no pseudo-non-match there is nothing
// to learn, and the auto model's own probabilities and links stand.
RefinedLinks refineWithTrees(const CandidateComparisons& compared, const AutoFit& fit,
                             float threshold, Cardinality cardinality, const TreeSettings& trees);

}  // namespace lodmatch
