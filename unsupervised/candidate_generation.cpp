#include "unsupervised/candidate_generation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "base/hash_map.h"
#include "unsupervised/text_keys.h"

namespace lodmatch {
namespace {

// Key -> subjects holding it, for the keys of one side.
struct InvertedKeys {
    HashMap<uint64_t, std::vector<int32_t>> subjects;
};

InvertedKeys invert(const std::vector<std::vector<uint64_t>>& keys) {
    InvertedKeys inverted;
    for (std::size_t subject = 0; subject < keys.size(); ++subject) {
        for (uint64_t key : keys[subject])
            inverted.subjects[key].push_back(static_cast<int32_t>(subject));
    }
    return inverted;
}

// Each subject of `from` keeps its `keep` best partners of `to` by summed key weight; ties go
// to the smaller id.
void bestPartners(const std::vector<std::vector<uint64_t>>& fromKeys,
                  const InvertedKeys& toSubjects, std::size_t toCount,
                  const HashMap<uint64_t, float>& weights, int32_t keep, bool fromIsSource,
                  std::vector<PairKey>& pairs) {
    std::vector<float> evidence(toCount, 0.0f);
    std::vector<int32_t> touched;
    for (std::size_t from = 0; from < fromKeys.size(); ++from) {
        touched.clear();
        for (uint64_t key : fromKeys[from]) {
            auto weight = weights.find(key);
            if (weight == weights.end()) continue;
            for (int32_t to : toSubjects.subjects.at(key)) {
                if (evidence[static_cast<std::size_t>(to)] == 0.0f) touched.push_back(to);
                evidence[static_cast<std::size_t>(to)] += weight->second;
            }
        }
        const auto better = [&](int32_t a, int32_t b) {
            const float ea = evidence[static_cast<std::size_t>(a)];
            const float eb = evidence[static_cast<std::size_t>(b)];
            return ea != eb ? ea > eb : a < b;
        };
        const std::size_t kept = std::min(touched.size(), static_cast<std::size_t>(keep));
        std::partial_sort(touched.begin(), touched.begin() + static_cast<std::ptrdiff_t>(kept),
                          touched.end(), better);
        for (std::size_t i = 0; i < kept; ++i) {
            const auto self = static_cast<int32_t>(from);
            pairs.push_back(fromIsSource ? makePairKey(self, touched[i])
                                         : makePairKey(touched[i], self));
        }
        for (int32_t to : touched) evidence[static_cast<std::size_t>(to)] = 0.0f;
    }
}

}  // namespace

std::vector<uint64_t> blockingKeys(const SPOEntry& entry, const std::vector<int32_t>& predicates,
                                   const std::vector<int32_t>& wholePredicates,
                                   const std::vector<std::string>& tokenTexts) {
    std::vector<uint64_t> keys;
    visitTokens(entry, predicates, tokenTexts,
                [&](std::string_view token, std::string_view joined) {
                    keys.push_back(textHash(token));
                    if (!joined.empty() && holdsDigit(joined)) keys.push_back(textHash(joined));
                });
    for (int32_t predicate : wholePredicates) {
        auto values = entry.strings.find(predicate);
        if (values == entry.strings.end()) continue;
        // A prefix no token can have keeps whole values apart from tokens.
        for (const std::string& value : values->second) keys.push_back(textHash("\x01" + value));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<PairKey> generateCandidates(const std::vector<std::vector<uint64_t>>& sourceKeys,
                                        const std::vector<std::vector<uint64_t>>& targetKeys,
                                        const CandidateSettings& settings,
                                        CandidateSummary* summary) {
    const InvertedKeys sources = invert(sourceKeys);
    const InvertedKeys targets = invert(targetKeys);
    const double sourceCount = static_cast<double>(sourceKeys.size());
    const double targetCount = static_cast<double>(targetKeys.size());

    // Shared keys by block size; the largest blocks go until the rest fit the budget.
    struct Block {
        uint64_t key;
        int64_t pairs;
    };
    std::vector<Block> blocks;
    for (const auto& [key, holders] : sources.subjects) {
        auto other = targets.subjects.find(key);
        if (other == targets.subjects.end()) continue;
        blocks.push_back({key, static_cast<int64_t>(holders.size()) *
                                   static_cast<int64_t>(other->second.size())});
    }
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        return a.pairs != b.pairs ? a.pairs < b.pairs : a.key < b.key;
    });
    const int64_t budget =
        settings.pairsPerSubject * static_cast<int64_t>(sourceKeys.size() + targetKeys.size());
    HashMap<uint64_t, float> weights;
    int64_t spent = 0;
    for (const Block& block : blocks) {
        if (spent + block.pairs > budget) break;
        spent += block.pairs;
        // The rarer the block among all pairs, the more a shared key says.
        weights[block.key] = static_cast<float>(
            std::log1p(sourceCount * targetCount / static_cast<double>(block.pairs)));
    }

    const auto perTarget = static_cast<int32_t>(
        std::max(1.0, std::ceil(settings.perSource * sourceCount / std::max(targetCount, 1.0))));
    std::vector<PairKey> pairs;
    bestPartners(sourceKeys, targets, targetKeys.size(), weights, settings.perSource, true, pairs);
    bestPartners(targetKeys, sources, sourceKeys.size(), weights, perTarget, false, pairs);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    if (summary) {
        summary->keys = static_cast<int64_t>(blocks.size());
        summary->purgedKeys = static_cast<int64_t>(blocks.size() - weights.size());
        summary->blockPairs = spent;
        summary->perTarget = perTarget;
    }
    return pairs;
}

}  // namespace lodmatch
