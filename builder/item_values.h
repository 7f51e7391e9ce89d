// Which subjects become items, and which values each item has: its own literals and IRIs, and
// the literals of the nodes it reaches through up to `expand` further triples, under derived
// predicates named by the path ("p q" for item -p-> node -q-> literal).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/spill_memory.h"
#include "builder/rdf_graph.h"

namespace lodmatch {

struct ItemValue {
    int32_t predicate;  // index into ItemValues::predicateNames
    int32_t term;       // the value: a literal or IRI term of the graph
};

struct ItemValues {
    SpillVector<int32_t> items;    // item i is graph term items[i]
    SpillVector<int64_t> offsets;  // values of item i: [offsets[i], offsets[i+1])
    SpillVector<ItemValue> values;
    std::vector<std::string> predicateNames;  // in order of first appearance
};

// Items are IRI subjects, in order of first appearance, that have at least one value and, when
// `classes` is not empty, an rdf:type among them. A node is expanded at most once per item, so
// cycles end and a node shared by many items costs once per item.
ItemValues collectItemValues(const RdfGraph& graph, const std::vector<std::string>& classes,
                             int32_t expand);

}  // namespace lodmatch
