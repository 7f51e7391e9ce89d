#include "unsupervised/link_selection.h"

#include <gtest/gtest.h>

namespace lodmatch {
namespace {

std::vector<std::tuple<int32_t, int32_t>> linked(const std::vector<ScoredPair>& links) {
    std::vector<std::tuple<int32_t, int32_t>> pairs;
    for (const ScoredPair& link : links)
        pairs.emplace_back(pairSource(link.key), pairTarget(link.key));
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Source 0 fits targets 0 and 1, source 1 fits target 0 a little less; source 2's only
// candidate is below the threshold, so it stays without a partner under every rule.
TEST(LinkSelection, EachCardinalityKeepsWhatItAllows) {
    const std::vector<RankedPair> pairs = {
        {makePairKey(0, 0), 0.95f, 0},
        {makePairKey(0, 1), 0.9f, 0},
        {makePairKey(1, 0), 0.8f, 0},
        {makePairKey(2, 2), 0.3f, 0},
    };
    using Pairs = std::vector<std::tuple<int32_t, int32_t>>;
    const std::vector<std::pair<Cardinality, Pairs>> cases = {
        {Cardinality::oneToOne, {{0, 0}}},
        {Cardinality::oneToMany, {{0, 0}, {0, 1}}},
        {Cardinality::manyToOne, {{0, 0}, {1, 0}}},
        {Cardinality::manyToMany, {{0, 0}, {0, 1}, {1, 0}}},
    };
    for (const auto& [cardinality, expected] : cases) {
        EXPECT_EQ(linked(selectLinks(pairs, 0.5f, cardinality)), expected)
            << cardinalityText(cardinality);
        EXPECT_EQ(parseCardinality(cardinalityText(cardinality)), cardinality);
    }
    EXPECT_FALSE(parseCardinality("1:2").has_value());
}

// Equal scores are ordered by the tie-break, then by key: never by input order.
TEST(LinkSelection, TiesFollowTheTieBreakNotTheInputOrder) {
    std::vector<RankedPair> pairs = {{makePairKey(0, 0), 0.9f, 0.2f},
                                     {makePairKey(0, 1), 0.9f, 0.7f}};
    EXPECT_EQ(linked(selectLinks(pairs, 0.5f, Cardinality::oneToOne)),
              (std::vector<std::tuple<int32_t, int32_t>>{{0, 1}}));
    std::reverse(pairs.begin(), pairs.end());
    EXPECT_EQ(linked(selectLinks(pairs, 0.5f, Cardinality::oneToOne)),
              (std::vector<std::tuple<int32_t, int32_t>>{{0, 1}}));
}

}  // namespace
}  // namespace lodmatch
