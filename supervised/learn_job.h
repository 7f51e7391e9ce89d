// The "learn" job: supervised matching from labelled links, with an honest evaluation.
//
// It generates and compares candidates as the auto job does (as many a source as the labels
// need), then runs k-fold cross-validation over the labelled source subjects: for each fold a
// gradient-boosted tree classifier learns from the candidates of k - 2 folds (a candidate is a
// match when the labels hold it; the other candidates of a labelled source are non-matches),
// the next fold is its validation part, and the fold itself measures precision, recall and
// F-measure of the links kept. The probability threshold and cardinality rule are chosen
// together on the validation parts of all folds. Sources without labels are never trained on
// or counted. With algorithm=, a clearn search is a second model, and the better on the
// validation parts is kept. Finally the kept model learns from every labelled source and
// links the whole data.
//
// Writes <output><name> + ".align", ".block", ".score" (plain: the final model's
// probabilities or scores), ".result", ".learn.tsv" (the figures of each model and fold),
// ".booster.json" (the classifier, XGBoost's JSON) or ".config.learned" (a searched
// configuration), and ".learned" (a text description: which, threshold, comparisons).
#pragma once

#include <cstdint>

#include "base/command_line.h"
#include "base/system_parameters.h"
#include "supervised/boosted_trees.h"
#include "unsupervised/link_selection.h"

namespace lodmatch {

struct LearnSettings {
    int32_t folds = 5;
    uint64_t seed = 1;
    Cardinality cardinality = Cardinality::oneToOne;
    bool cardinalityGiven = false;  // false: the validation folds choose it
    TreeSettings trees;
};

// Reads folds= (3 to 20), seed= (a whole number), rounds= (1 to 10000) and cardinality=
// (1:1, 1:n, n:1, n:m); fails with a usage error (exit 2) on anything else.
LearnSettings readLearnSettings(const OptionMap& options);

void runLearn(const OptionMap& options, SystemParameters parameters);

}  // namespace lodmatch
