// Choosing links from a plain score file. A record qualifies when its score is above 0 and not
// below the threshold. Both filters stream the file in chunks of 8,192 records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rank_exchange.h"
#include "filtering/result_file.h"

namespace lodmatch {

// Records of the file a thread's run of the ratio filter takes at least.
constexpr std::size_t filterRecordsPerThread = std::size_t{1} << 20;

// Keeps a qualifying record whose score reaches ratio x the higher of the best qualifying
// scores of its source and its target (two passes, over runs of at least `recordsPerThread`
// records of the file on up to `threads` threads). Links come in score-file order. Under
// several ranks (every rank calls it at once) each rank reads its share of the file, and rank 0
// returns every link, the others none.
std::vector<ScoredPair> filterByRatio(const std::string& scorePath, float ratio, float threshold,
                                      int32_t threads = 1,
                                      std::size_t recordsPerThread = filterRecordsPerThread,
                                      const RankExchange& ranks = {});

// Keeps, per source, the k best qualifying records (a record equal to the lowest of a full
// list is dropped). Links come source by source, in order of each source's first qualifying
// record, each source's links in ascending score order.
std::vector<ScoredPair> filterTopK(const std::string& scorePath, int32_t k, float threshold);

}  // namespace lodmatch
