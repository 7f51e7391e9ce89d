// Turns the items' values into the files of a repository directory.
#pragma once

#include <string>
#include <vector>

#include "builder/item_values.h"
#include "builder/rdf_graph.h"
#include "builder/repository_builder.h"

namespace lodmatch {

// Value kinds: 1 when at least 95 % of a predicate's values are integers, 2 when at least
// 95 % are numbers but not all integers, 3 when at least 95 % are IRIs, 4 when at least 95 %
// are other typed literals (dates, booleans, ...), 0 (tokenised text) otherwise.
int32_t predicateKind(int64_t values, int64_t integers, int64_t decimals, int64_t iris,
                      int64_t typed);

// Writes every repository file into `directory` (created with its index subdirectory).
BuildSummary writeRepositoryFiles(const RdfGraph& graph, const ItemValues& values,
                                  const std::vector<int32_t>& prefixes,
                                  const std::string& directory);

}  // namespace lodmatch
