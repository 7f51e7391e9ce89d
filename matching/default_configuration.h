// The default configuration: for every source predicate, its best-scored aligned target
// compared by JaccardBM25, the values added up (kind LS), every positive score accepted.
#pragma once

#include <vector>

#include "alignment/alignment_file.h"
#include "base/system_parameters.h"
#include "similarity/comparison.h"

namespace lodmatch {

// One JaccardBM25 comparison per kind-0 entry, in list order.
std::vector<Comparison> comparisonsFromAlignment(const std::vector<AlignmentEntry>& entries);

// The entry with the highest score for each source predicate (the earliest among equals), in
// the order in which the source predicates first occur.
std::vector<AlignmentEntry> bestEntryPerSource(const std::vector<AlignmentEntry>& entries);

// Reads the alignment (align) and writes <output><name>.config.default with the filtering
// ratio of the option filtering.
void makeDefaultConfiguration(SystemParameters parameters);

}  // namespace lodmatch
