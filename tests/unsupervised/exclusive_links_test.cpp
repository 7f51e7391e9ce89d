#include "unsupervised/exclusive_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace lodmatch {
namespace {

std::vector<std::pair<int32_t, int32_t>> linked(const std::vector<ScoredPair>& links) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const ScoredPair& link : links)
        pairs.emplace_back(pairSource(link.key), pairTarget(link.key));
    return pairs;
}

std::vector<float> probabilitiesOf(const std::vector<double>& odds) {
    std::vector<float> out;
    for (double o : odds) out.push_back(static_cast<float>(o / (1.0 + o)));
    return out;
}

// Source 0 fits targets 0 and 1 equally well, so neither is sure; target 1 is source 1's sure
// partner. Once that link is made, target 1 no longer competes for source 0, which then gets
// target 0. A plain best-first pass over the first probabilities leaves source 0 unlinked.
TEST(ExclusiveLinks, ASubjectLinkedElsewhereStopsCompeting) {
    const std::vector<PairKey> pairs = {makePairKey(0, 0), makePairKey(0, 1), makePairKey(1, 1)};
    const std::vector<double> weights = {5, 5, 20};
    CompetingCandidates competing{&pairs, &weights, 0.5, 2, 2, Cardinality::oneToOne};
    std::vector<float> probabilities = probabilitiesOf(exclusiveOdds(competing));
    EXPECT_LT(probabilities[0], 0.5f);
    EXPECT_GT(probabilities[2], 0.99f);

    std::vector<RankedPair> ranked;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        ranked.push_back({pairs[i], probabilities[i], 0});
    EXPECT_EQ(linked(selectLinks(ranked, 0.5f, Cardinality::oneToOne)),
              (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));

    const std::vector<float> tieBreak(pairs.size(), 0.0f);
    EXPECT_EQ(linked(assignExclusiveLinks(competing, probabilities, tieBreak, 0.5f)),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    EXPECT_GT(probabilities[0], 0.9f);  // the figure written is the one the link was made at
    EXPECT_LT(probabilities[1], 0.5f);
}

// Where at most one side is held to one link nothing stops competing, so the links are the
// best-first pass over the same probabilities; under 1:1 every link still reaches the
// threshold and no subject is linked twice.
TEST(ExclusiveLinks, OtherRulesKeepTheBestFirstPass) {
    std::mt19937 generator(7);
    std::uniform_int_distribution<int32_t> subject(0, 11);
    std::uniform_real_distribution<double> weight(-6, 12);
    for (int round = 0; round < 300; ++round) {
        std::vector<PairKey> pairs;
        for (int i = 0; i < 40; ++i)
            pairs.push_back(makePairKey(subject(generator), subject(generator)));
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        std::vector<double> weights;
        for (std::size_t i = 0; i < pairs.size(); ++i) weights.push_back(weight(generator));
        const std::vector<float> tieBreak(pairs.size(), 0.0f);
        for (Cardinality cardinality : {Cardinality::oneToOne, Cardinality::oneToMany,
                                        Cardinality::manyToOne, Cardinality::manyToMany}) {
            CompetingCandidates competing{&pairs, &weights, 0.1, 12, 12, cardinality};
            std::vector<float> probabilities = probabilitiesOf(exclusiveOdds(competing));
            std::vector<RankedPair> ranked;
            for (std::size_t i = 0; i < pairs.size(); ++i)
                ranked.push_back({pairs[i], probabilities[i], 0});
            const std::vector<ScoredPair> links =
                assignExclusiveLinks(competing, probabilities, tieBreak, 0.5f);
            // Preparing on two threads, with the probabilities reckoned in the same pass as
            // the links, changes nothing.
            competing.threads = 2;
            std::vector<float> again;
            EXPECT_EQ(linked(exclusiveLinks(competing, again, tieBreak, 0.5f)), linked(links));
            EXPECT_EQ(again, probabilities);
            if (cardinality != Cardinality::oneToOne) {
                EXPECT_EQ(linked(links), linked(selectLinks(ranked, 0.5f, cardinality)));
                continue;
            }
            std::set<int32_t> sources;
            std::set<int32_t> targets;
            for (const ScoredPair& link : links) {
                EXPECT_GE(link.score, 0.5f);
                EXPECT_TRUE(sources.insert(pairSource(link.key)).second);
                EXPECT_TRUE(targets.insert(pairTarget(link.key)).second);
            }
            // No link is left to make: with the pairs of linked subjects out of the running
            // (weight -1000), no pair of two unlinked subjects reaches the threshold.
            std::vector<double> openWeights = weights;
            std::vector<std::size_t> open;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                if (sources.count(pairSource(pairs[i])) || targets.count(pairTarget(pairs[i])))
                    openWeights[i] = -1000;
                else
                    open.push_back(i);
            }
            CompetingCandidates rest{&pairs, &openWeights, 0.1, 12, 12, cardinality};
            const std::vector<float> left = probabilitiesOf(exclusiveOdds(rest));
            for (std::size_t i : open) EXPECT_LT(left[i], 0.5f);
        }
    }
}

}  // namespace
}  // namespace lodmatch
