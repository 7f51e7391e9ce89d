// What a build learns about each predicate from the items' values: how many values of each
// literal class, their length, how many items have it, and its distinct value texts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/spill_memory.h"
#include "builder/item_values.h"
#include "builder/rdf_graph.h"

namespace lodmatch {

struct PredicateStats {
    int64_t values = 0;
    int64_t integers = 0;
    int64_t decimals = 0;
    int64_t iris = 0;
    int64_t typed = 0;
    int64_t characters = 0;
    int32_t items = 0;
    int32_t kind = 0;
    // A term of each distinct value text, in order of first appearance (item by item).
    SpillVector<int32_t> distinctTerms;
};

std::vector<PredicateStats> predicateStatistics(const RdfGraph& graph, const ItemValues& values);

}  // namespace lodmatch
