#include "unsupervised/candidate_generation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/thread_ranks.h"

namespace lodmatch {
namespace {

// Subjects whose predicate 0 holds the given values, each value a list of token texts.
struct Vocabulary {
    std::vector<std::string> texts;

    SPOEntry entry(const std::vector<std::vector<std::string>>& values) {
        SPOEntry entry;
        auto& lists = entry.tokenLists[0];
        for (const auto& value : values) {
            std::vector<int32_t> ids;
            for (const std::string& token : value) {
                auto found = std::find(texts.begin(), texts.end(), token);
                if (found == texts.end()) found = texts.insert(texts.end(), token);
                ids.push_back(static_cast<int32_t>(found - texts.begin()));
            }
            lists.push_back(ids);
        }
        return entry;
    }
    // Keys of predicate 0's tokens, and of the codes of `codePredicates`.
    SubjectKeys keys(const std::vector<SPOEntry>& entries,
                     const std::vector<int32_t>& codePredicates = {}) {
        SubjectKeys all;
        const TokenKeyTable tokens(texts);
        for (const SPOEntry& entry : entries)
            addBlockingKeys(entry, {0}, {}, tokens, all, codePredicates);
        return all;
    }
};

// The same subject with its values moved to predicate `predicate`.
SPOEntry movedTo(SPOEntry entry, int32_t predicate) {
    auto values = std::move(entry.tokenLists[0]);
    entry.tokenLists.clear();
    entry.tokenLists[predicate] = std::move(values);
    return entry;
}

bool holds(const std::vector<PairKey>& pairs, int32_t source, int32_t target) {
    return std::binary_search(pairs.begin(), pairs.end(), makePairKey(source, target));
}

TEST(CandidateGeneration, CodesWrittenInTwoPiecesMeet) {
    Vocabulary words;
    const std::vector<SPOEntry> sources = {words.entry({{"sony", "kdl37xbr6"}})};
    const std::vector<SPOEntry> targets = {words.entry({{"bravia", "kdl", "37xbr6"}}),
                                           words.entry({{"bravia", "kdl", "40xbr6"}})};
    const std::vector<PairKey> pairs =
        generateCandidates(words.keys(sources), words.keys(targets), {});
    EXPECT_EQ(pairs, std::vector<PairKey>{makePairKey(0, 0)});
}

// Data that merges predicates (a surname and a telephone number in one value) has predicates
// no alignment pairs with the other side's. A code such a value holds still meets the other
// side's; its plain words do not, since they could be anything.
TEST(CandidateGeneration, CodesOfUnpairedPredicatesAreKeys) {
    Vocabulary words;
    const std::vector<SPOEntry> sources = {words.entry({{"student162", "last"}}),
                                           words.entry({{"student7", "lastxxx"}})};
    const std::vector<SPOEntry> targets = {
        movedTo(words.entry({{"student162", "lastxxx", "xxx"}}), 1)};
    EXPECT_TRUE(generateCandidates(words.keys(sources), words.keys(targets), {}).empty());
    EXPECT_EQ(generateCandidates(words.keys(sources), words.keys(targets, {1}), {}),
              std::vector<PairKey>{makePairKey(0, 0)});
}

// Blocking on each value's rarest token alone loses pairs whose rarest tokens differ (a typo, a
// word one side lacks); every token is a key here, and the rarity of what a pair shares ranks
// each subject's partners, so the pair that shares the most telling tokens is kept.
TEST(CandidateGeneration, PairsSharingOnlyCommonerTokensAreKeptByEvidence) {
    Vocabulary words;
    const std::vector<SPOEntry> sources = {
        words.entry({{"zyxel", "wireless", "router", "n300"}}),
        words.entry({{"wireless", "mouse"}}),
        words.entry({{"wireless", "keyboard"}}),
    };
    const std::vector<SPOEntry> targets = {
        words.entry({{"zyxell", "wireless", "router", "n300"}}),  // the rarest word misspelt
        words.entry({{"wireless", "router", "basic"}}),
        words.entry({{"keyboard", "wireless"}}),
    };
    CandidateSettings settings;
    settings.perSource = 1;
    const std::vector<PairKey> pairs =
        generateCandidates(words.keys(sources), words.keys(targets), settings);
    EXPECT_TRUE(holds(pairs, 0, 0));
    EXPECT_TRUE(holds(pairs, 2, 2));
    // Each subject keeps one partner: at most 3 + 3 of the 9 pairs that share a token.
    EXPECT_LE(pairs.size(), 6u);
}

// A word two short titles share says more than two words two long descriptions share, though
// all are as rare: the descriptions share many words with many others. Source 0's title meets
// target 0's; its description meets target 1's on two words, and source 1's meets it on three.
TEST(CandidateGeneration, WordsOfShortValuesWeighMoreThanThoseOfLongOnes) {
    Vocabulary words;
    const auto description = [](const std::string& stem, std::vector<std::string> shared) {
        for (int i = static_cast<int>(shared.size()); i < 20; ++i)
            shared.push_back(stem + std::to_string(i));
        return shared;
    };
    const std::vector<SPOEntry> sources = {
        words.entry({{"acme", "gizmo"}, description("s0-", {"alpha", "beta"})}),
        words.entry({{"other", "thing"}, description("s1-", {"alpha", "beta", "gamma"})}),
    };
    const std::vector<SPOEntry> targets = {
        words.entry({{"gizmo", "pro"}, description("t0-", {})}),
        words.entry({{"spare", "part"}, description("t1-", {"alpha", "beta", "gamma"})}),
    };
    CandidateSettings settings;
    settings.perSource = 1;
    const std::vector<PairKey> pairs =
        generateCandidates(words.keys(sources), words.keys(targets), settings);
    EXPECT_EQ(pairs, (std::vector<PairKey>{makePairKey(0, 0), makePairKey(1, 1)}));
}

// Every subject holds "router"; each pair of the same number also shares a word of its own.
// Next to that partner, one that shares only "router" is no candidate, however many places
// each subject has to fill.
TEST(CandidateGeneration, PartnersFarBehindTheBestAreLeftOut) {
    Vocabulary words;
    std::vector<SPOEntry> sources, targets;
    for (const char* word : {"zyxel", "basic", "cable", "modem", "switch"}) {
        sources.push_back(words.entry({{word, "router"}}));
        targets.push_back(words.entry({{"router", word}}));
    }
    CandidateSettings settings;  // room for 10 partners a subject
    const std::vector<PairKey> pairs =
        generateCandidates(words.keys(sources), words.keys(targets), settings);
    std::vector<PairKey> same;
    for (int32_t i = 0; i < 5; ++i) same.push_back(makePairKey(i, i));
    EXPECT_EQ(pairs, same);
    settings.evidenceShare = 0.0f;
    EXPECT_EQ(generateCandidates(words.keys(sources), words.keys(targets), settings).size(), 25u);
}

// A token every subject holds (a stop word) costs the most pairs and is purged first when the
// budget is small; pairs that share nothing else are then no candidates.
TEST(CandidateGeneration, StopTokensArePurgedToTheBudget) {
    Vocabulary words;
    std::vector<SPOEntry> sources, targets;
    for (int i = 0; i < 20; ++i) {
        sources.push_back(words.entry({{"the", "item" + std::to_string(i)}}));
        targets.push_back(words.entry({{"the", "item" + std::to_string(i)}}));
    }
    CandidateSettings settings;
    settings.pairsPerSubject = 1;  // 40 block pairs for 40 subjects: "the" alone needs 400
    CandidateSummary summary;
    const std::vector<PairKey> pairs =
        generateCandidates(words.keys(sources), words.keys(targets), settings, &summary);
    EXPECT_EQ(summary.purgedKeys, 1);
    EXPECT_EQ(pairs.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(holds(pairs, i, i));
}

// Keys are numbered on several threads, each taking a share of them, and partners are picked
// by several ranks, each for its share of the subjects: the candidates must not depend on how
// many.
TEST(CandidateGeneration, TheSameCandidatesOnAnyNumberOfThreadsAndRanks) {
    Vocabulary words;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> word(0, 300);
    std::uniform_int_distribution<int> length(1, 6);
    const auto side = [&] {
        std::vector<SPOEntry> entries;
        for (int i = 0; i < 400; ++i) {
            std::vector<std::string> value;
            for (int n = length(random); n > 0; --n)
                value.push_back("w" + std::to_string(word(random)));
            entries.push_back(words.entry({value}));
        }
        return entries;
    };
    const std::vector<SPOEntry> sources = side();
    const std::vector<SPOEntry> targets = side();
    CandidateSettings settings;
    settings.pairsPerSubject = 20;  // some keys purged
    const std::vector<PairKey> one =
        generateCandidates(words.keys(sources), words.keys(targets), settings);
    EXPECT_GT(one.size(), 400u);
    for (int32_t threads : {2, 3, 5, 16}) {  // 2, 2, 4 and 16 parts of the keys
        settings.threads = threads;
        EXPECT_EQ(generateCandidates(words.keys(sources), words.keys(targets), settings), one)
            << threads << " threads";
    }
    const SubjectKeys sourceKeys = words.keys(sources);
    const SubjectKeys targetKeys = words.keys(targets);
    for (int32_t ranks : {2, 3, 7}) {
        std::vector<std::vector<PairKey>> found(static_cast<std::size_t>(ranks));
        testing::runAsThreadRanks(ranks, [&](const RankExchange& exchange) {
            CandidateSettings shared = settings;
            shared.ranks = exchange;
            found[static_cast<std::size_t>(exchange.rank)] =
                generateCandidates(sourceKeys, targetKeys, shared);
        });
        for (const std::vector<PairKey>& pairs : found) EXPECT_EQ(pairs, one) << ranks << " ranks";
    }
}

}  // namespace
}  // namespace lodmatch
