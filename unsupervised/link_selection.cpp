/*
 * Converts cardinality rules to and from their text form and picks links greedily under such a
 * rule. Pairs below the threshold go first, the rest are sorted best first, and each is kept
 * unless a side limited to one link is already taken. A link once made is never withdrawn, so a
 * strong pair can leave its rivals' other subjects without a partner.
 */
#include "unsupervised/link_selection.h"

#include <algorithm>

#include "base/failure.h"
#include "base/hash_map.h"

namespace lodmatch {

std::optional<Cardinality> parseCardinality(std::string_view text) {
    if (text == "1:1") return Cardinality::oneToOne;
    if (text == "1:n") return Cardinality::oneToMany;
    if (text == "n:1") return Cardinality::manyToOne;
    if (text == "n:m") return Cardinality::manyToMany;
    return std::nullopt;
}

void readCardinalityOption(const OptionMap& options, Cardinality& field) {
    auto found = options.find("cardinality");
    // An absent option leaves the caller's value as it was.
    if (found == options.end()) return;
    const std::optional<Cardinality> cardinality = parseCardinality(found->second);
    if (!cardinality) failUsage("cardinality", found->second, "must be 1:1, 1:n, n:1 or n:m");
    field = *cardinality;
}

std::string_view cardinalityText(Cardinality cardinality) {
    switch (cardinality) {
        case Cardinality::oneToOne:
            return "1:1";
        case Cardinality::oneToMany:
            return "1:n";
        case Cardinality::manyToOne:
            return "n:1";
        case Cardinality::manyToMany:
            return "n:m";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

std::vector<ScoredPair> selectLinks(std::vector<RankedPair> pairs, float threshold,
                                    Cardinality cardinality) {
    // Written as a negation so that a NaN score goes too; the sort below could not order it.
    std::erase_if(pairs, [&](const RankedPair& pair) { return !(pair.score >= threshold); });
    std::sort(pairs.begin(), pairs.end(), [](const RankedPair& a, const RankedPair& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.tieBreak != b.tieBreak) return a.tieBreak > b.tieBreak;
        return a.key < b.key;
    });
    const bool sourceOnce =
        cardinality == Cardinality::oneToOne || cardinality == Cardinality::manyToOne;
    const bool targetOnce =
        cardinality == Cardinality::oneToOne || cardinality == Cardinality::oneToMany;
    HashSet<int32_t> linkedSources;
    HashSet<int32_t> linkedTargets;
    std::vector<ScoredPair> links;
    // With 1:1 and pairs A-x 0.9, B-x 0.85 and A-y 0.8, only A-x is linked; B and y stay alone.
    for (const RankedPair& pair : pairs) {
        const int32_t source = pairSource(pair.key);
        const int32_t target = pairTarget(pair.key);
        if (sourceOnce && linkedSources.contains(source)) continue;
        if (targetOnce && linkedTargets.contains(target)) continue;
        linkedSources.insert(source);
        linkedTargets.insert(target);
        links.push_back({pair.key, pair.score});
    }
    std::sort(links.begin(), links.end(),
              [](const ScoredPair& a, const ScoredPair& b) { return a.key < b.key; });
    return links;
}

}  // namespace lodmatch
