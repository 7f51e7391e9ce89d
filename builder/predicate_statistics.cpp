#include "builder/predicate_statistics.h"

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

#include "builder/interned_texts.h"
#include "builder/repository_layout.h"
#include "builder/tokenizer.h"

namespace lodmatch {
namespace {

// Term ids compared by their text: two terms may share a text (a literal and an IRI, or the
// same lexical form with two datatypes) and count as one distinct value.
struct TermTextHash {
    const RdfGraph* graph;
    std::size_t operator()(int32_t term) const { return textHash(graph->term(term).text); }
};
struct TermTextEqual {
    const RdfGraph* graph;
    bool operator()(int32_t a, int32_t b) const {
        return graph->term(a).text == graph->term(b).text;
    }
};
using DistinctTerms =
    absl::flat_hash_set<int32_t, TermTextHash, TermTextEqual, SpillAllocator<int32_t>>;

}  // namespace

std::vector<PredicateStats> predicateStatistics(const RdfGraph& graph, const ItemValues& values) {
    const std::size_t predicateCount = values.predicateNames.size();
    std::vector<PredicateStats> stats(predicateCount);
    std::vector<int32_t> lastItem(predicateCount, -1);
    // Each set sized for its predicate's values up front: growing it would hash every text
    // again, reading it from wherever it lies.
    std::vector<std::size_t> valueCounts(predicateCount, 0);
    for (const ItemValue& value : values.values) {
        ++valueCounts[static_cast<std::size_t>(value.predicate)];
    }
    std::vector<DistinctTerms> distinct;
    distinct.reserve(predicateCount);
    for (std::size_t p = 0; p < predicateCount; ++p) {
        distinct.emplace_back(valueCounts[p], TermTextHash{&graph}, TermTextEqual{&graph});
    }
    for (std::size_t item = 0; item < values.items.size(); ++item) {
        for (int64_t v = values.offsets[item]; v < values.offsets[item + 1]; ++v) {
            const ItemValue& value = values.values[static_cast<std::size_t>(v)];
            const auto p = static_cast<std::size_t>(value.predicate);
            PredicateStats& s = stats[p];
            const TermInfo& term = graph.term(value.term);
            ++s.values;
            if (term.type == RdfTermType::iri) {
                ++s.iris;
            } else if (term.literalClass == LiteralClass::integer) {
                ++s.integers;
            } else if (term.literalClass == LiteralClass::decimal) {
                ++s.decimals;
            } else if (term.literalClass == LiteralClass::typed) {
                ++s.typed;
            }
            s.characters += static_cast<int64_t>(characterCount(term.text));
            if (distinct[p].insert(value.term).second) s.distinctTerms.push_back(value.term);
            if (lastItem[p] != static_cast<int32_t>(item)) {
                lastItem[p] = static_cast<int32_t>(item);
                ++s.items;
            }
        }
    }
    for (PredicateStats& s : stats) {
        s.kind = predicateKind(s.values, s.integers, s.decimals, s.iris, s.typed);
    }
    return stats;
}

}  // namespace lodmatch
