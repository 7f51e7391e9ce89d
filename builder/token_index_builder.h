// Gathers one token index of a build (which items hold which token in which predicate) as
// compact arrays of ids, and writes its value list and posting list files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/spill_memory.h"
#include "builder/predicate_statistics.h"
#include "builder/rdf_graph.h"
#include "builder/token_table.h"

namespace lodmatch {

class TokenIndexBuilder {
  public:
    TokenIndexBuilder(std::size_t predicates, std::size_t tokens)
        : predicates_(predicates), firstPredicate_(tokens, -1), firstSlot_(tokens, -1) {}

    // Makes room for `entries` calls of add() for `predicate` (an upper bound is fine).
    void reserve(int32_t predicate, std::size_t entries) {
        predicates_[static_cast<std::size_t>(predicate)].stream.reserve(entries);
    }

    // Records that `item` has `token` in kind-0 predicate `predicate`; items come in
    // increasing order.
    void add(int32_t predicate, int32_t token, int32_t item);

    // Writes token index k (-1: the plain index): for kind-0 predicates their tokens in order
    // of first appearance with the items holding each, for the others their distinct value
    // texts and no postings.
    void write(const std::string& directory, int k, const std::vector<PredicateStats>& stats,
               const RdfGraph& graph, const TokenTable& tokens) const;

  private:
    struct PredicateEntries {
        SpillHashMap<int32_t, int32_t> slotOfToken;  // slots number tokens by first appearance
                                                     // (kept here for tokens met first elsewhere)
        SpillVector<int32_t> tokens;                 // token of each slot
        SpillVector<int32_t> lastItem;               // of each slot: the last item recorded
        // In item order: -1 - item when a new item starts, then one slot per token it holds.
        SpillVector<int32_t> stream;
        int32_t currentItem = -1;
    };

    // The slot of a token in the first predicate it was met in: most tokens occur in one
    // predicate only, and an array lookup is much cheaper than a table's.
    int32_t slotOf(PredicateEntries& entries, int32_t predicate, int32_t token);

    std::vector<PredicateEntries> predicates_;
    SpillVector<int32_t> firstPredicate_;  // per token
    SpillVector<int32_t> firstSlot_;       // per token
};

}  // namespace lodmatch
