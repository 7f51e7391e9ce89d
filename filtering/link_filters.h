// Choosing links from a plain score file. A record qualifies when its score is above 0 and not
// below the threshold. Both filters stream the file in chunks of 8,192 records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "filtering/result_file.h"

namespace lodmatch {

// Keeps a qualifying record whose score reaches ratio x the higher of the best qualifying
// scores of its source and its target (two passes, over runs of at least `recordsPerThread`
// records of the file on up to `threads` threads). Links come in score-file order.
std::vector<ScoredPair> filterByRatio(const std::string& scorePath, float ratio, float threshold,
                                      int32_t threads = 1,
                                      std::size_t recordsPerThread = std::size_t{1} << 20);

// Keeps, per source, the k best qualifying records (a record equal to the lowest of a full
// list is dropped). Links come source by source, in order of each source's first qualifying
// record, each source's links in ascending score order.
std::vector<ScoredPair> filterTopK(const std::string& scorePath, int32_t k, float threshold);

}  // namespace lodmatch
