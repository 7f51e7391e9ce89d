// Counting labelled pairs: recall, precision and F-measure of a list of links or a block file.
#pragma once

#include <string>
#include <vector>

#include "labels/labels.h"
#include "matching/configuration.h"

namespace lodmatch {

// Ratios from the three counts; all 0 when nothing is correct.
Evaluation evaluationOf(int64_t labels, int64_t selected, int64_t correct);

// A pair listed twice counts twice.
Evaluation evaluatePairs(const std::vector<ScoredPair>& pairs, const LabelSet& labels);

// Counts the labelled keys of a block file, with the progress display. Keys not above the one
// before them are counted, and when there are any, "\nUnordered entries: <n>" goes to the
// console and run log. Fails (exit 1) when the file is missing or shorter than its count.
Evaluation evaluateBlockFile(const std::string& path, const LabelSet& labels);

}  // namespace lodmatch
