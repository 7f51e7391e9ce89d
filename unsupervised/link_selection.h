// Choosing links from pairs with match probabilities: a probability threshold and a
// cardinality rule, so a subject without a partner stays unlinked and one-to-many data keeps
// its links.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/command_line.h"
#include "base/pair_key.h"

namespace lodmatch {

// How many links a subject may take part in.
//   oneToOne    each source and each target at most one link (unique mapping)
//   oneToMany   a source may link several targets, each target at most one source
//   manyToOne   each source at most one target, a target several sources
//   manyToMany  every pair above the threshold
enum class Cardinality { oneToOne, oneToMany, manyToOne, manyToMany };

// "1:1", "1:n", "n:1", "n:m"; std::nullopt for anything else.
std::optional<Cardinality> parseCardinality(std::string_view text);
std::string_view cardinalityText(Cardinality cardinality);

// Reads cardinality= when given; a usage error (exit 2) unless it is 1:1, 1:n, n:1 or n:m.
void readCardinalityOption(const OptionMap& options, Cardinality& field);

// A pair with its score and a second figure that orders pairs of equal score (a finer
// similarity than the score resolves).
struct RankedPair {
    PairKey key = 0;
    float score = 0;
    float tieBreak = 0;
};

// The pairs whose score is at least `threshold`, taken best first (by score, then tie-break,
// then key, so the result does not depend on the input order) and kept while the cardinality
// allows: the unique mapping a greedy best-first assignment gives. Returned in key order.
std::vector<ScoredPair> selectLinks(std::vector<RankedPair> pairs, float threshold,
                                    Cardinality cardinality);

}  // namespace lodmatch
