#include "unsupervised/candidate_generation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <string_view>

#include "base/worker_threads.h"
#include "unsupervised/key_lists.h"
#include "unsupervised/text_keys.h"

namespace lodmatch {
namespace {

// Each subject of `from` keeps its `keep` best partners of `to` by summed key weight (keys
// without weight add nothing), ties to the smaller id, and of those only the ones with at least
// `share` of the best partner's weight.
std::vector<PairKey> bestPartners(const KeyLists& from, const KeyLists& to, std::size_t toCount,
                                  const std::vector<float>& weights, int32_t keep, float share,
                                  bool fromIsSource) {
    std::vector<PairKey> pairs;
    pairs.reserve((from.subjectStart.size() - 1) * static_cast<std::size_t>(std::max(keep, 0)));
    std::vector<float> evidence(toCount, 0.0f);
    // Partners met so far, each once; room for all, so that a partner is written down without a
    // branch (whether it is new is a coin toss the processor would guess wrong half the time).
    std::vector<int32_t> touchedRoom(toCount + 1);
    for (std::size_t subject = 0; subject + 1 < from.subjectStart.size(); ++subject) {
        std::size_t touchedCount = 0;
        for (int64_t i = from.subjectStart[subject]; i < from.subjectStart[subject + 1]; ++i) {
            const auto number =
                static_cast<std::size_t>(from.subjectKeys[static_cast<std::size_t>(i)]);
            const float weight = weights[number];  // positive for every weighted key
            if (weight == 0.0f) continue;
            for (int64_t j = to.keyStart[number]; j < to.keyStart[number + 1]; ++j) {
                const int32_t other = to.keySubjects[static_cast<std::size_t>(j)];
                float& held = evidence[static_cast<std::size_t>(other)];
                touchedRoom[touchedCount] = other;
                touchedCount += held == 0.0f ? 1 : 0;
                held += weight;
            }
        }
        const std::span<int32_t> touched(touchedRoom.data(), touchedCount);
        const auto better = [&](int32_t a, int32_t b) {
            const float ea = evidence[static_cast<std::size_t>(a)];
            const float eb = evidence[static_cast<std::size_t>(b)];
            return ea != eb ? ea > eb : a < b;
        };
        std::size_t kept = std::min(touched.size(), static_cast<std::size_t>(keep));
        std::partial_sort(touched.begin(), touched.begin() + static_cast<std::ptrdiff_t>(kept),
                          touched.end(), better);
        if (kept > 0) {
            const float least = share * evidence[static_cast<std::size_t>(touched[0])];
            while (evidence[static_cast<std::size_t>(touched[kept - 1])] < least) --kept;
        }
        const auto self = static_cast<int32_t>(subject);
        for (std::size_t i = 0; i < kept; ++i) {
            pairs.push_back(fromIsSource ? makePairKey(self, touched[i])
                                         : makePairKey(touched[i], self));
        }
        for (int32_t other : touched) evidence[static_cast<std::size_t>(other)] = 0.0f;
    }
    return pairs;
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

std::vector<PairKey> generateCandidates(std::vector<std::vector<uint64_t>> sourceKeys,
                                        std::vector<std::vector<uint64_t>> targetKeys,
                                        const CandidateSettings& settings,
                                        CandidateSummary* summary) {
    NumberedKeys numbered = numberKeys(sourceKeys, targetKeys, settings.threads);
    // Once numbered, the keys themselves are no longer needed.
    std::vector<std::vector<uint64_t>>().swap(sourceKeys);
    std::vector<std::vector<uint64_t>>().swap(targetKeys);
    const KeyLists& sources = numbered.sources;
    const KeyLists& targets = numbered.targets;
    const std::vector<uint64_t>& keyOfNumber = numbered.keyOfNumber;
    const std::size_t sourceSubjects = sources.subjectStart.size() - 1;
    const std::size_t targetSubjects = targets.subjectStart.size() - 1;
    const double sourceCount = static_cast<double>(sourceSubjects);
    const double targetCount = static_cast<double>(targetSubjects);

    // Shared keys by block size; the largest blocks go until the rest fit the budget.
    struct Block {
        uint64_t key;
        int64_t pairs;
        int32_t number;
    };
    std::vector<Block> blocks;
    for (std::size_t k = 0; k < keyOfNumber.size(); ++k) {
        const int64_t pairs = holders(sources, k) * holders(targets, k);
        if (pairs > 0) blocks.push_back({keyOfNumber[k], pairs, static_cast<int32_t>(k)});
    }
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        return a.pairs != b.pairs ? a.pairs < b.pairs : a.key < b.key;
    });
    const int64_t budget =
        settings.pairsPerSubject * static_cast<int64_t>(sourceSubjects + targetSubjects);
    std::vector<float> weights(keyOfNumber.size(), 0.0f);
    int64_t spent = 0;
    int64_t weighted = 0;
    for (const Block& block : blocks) {
        if (spent + block.pairs > budget) break;
        spent += block.pairs;
        ++weighted;
        // The rarer the block among all pairs, the more a shared key says.
        weights[static_cast<std::size_t>(block.number)] = static_cast<float>(
            std::log1p(sourceCount * targetCount / static_cast<double>(block.pairs)));
    }

    const auto perTarget = static_cast<int32_t>(
        std::max(1.0, std::ceil(settings.perSource * sourceCount / std::max(targetCount, 1.0))));
    // The two directions are independent: each on its own thread when there are two.
    std::vector<PairKey> bySource;
    std::vector<PairKey> byTarget;
    runOnThreads(settings.threads > 1 ? 2 : 1, [&](int32_t index) {
        if (index == 0 || settings.threads <= 1) {
            bySource = bestPartners(sources, targets, targetSubjects, weights, settings.perSource,
                                    settings.evidenceShare, true);
        }
        if (index == 1 || settings.threads <= 1) {
            byTarget = bestPartners(targets, sources, sourceSubjects, weights, perTarget,
                                    settings.evidenceShare, false);
        }
    });
    // Each side's pairs sorted on a thread of its own, then merged.
    runOnThreads(settings.threads > 1 ? 2 : 1, [&](int32_t index) {
        if (index == 0 || settings.threads <= 1) std::sort(bySource.begin(), bySource.end());
        if (index == 1 || settings.threads <= 1) std::sort(byTarget.begin(), byTarget.end());
    });
    std::vector<PairKey> pairs(bySource.size() + byTarget.size());
    std::merge(bySource.begin(), bySource.end(), byTarget.begin(), byTarget.end(), pairs.begin());
    std::vector<PairKey>().swap(bySource);
    std::vector<PairKey>().swap(byTarget);
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    if (summary) {
        summary->keys = static_cast<int64_t>(blocks.size());
        summary->purgedKeys = static_cast<int64_t>(blocks.size()) - weighted;
        summary->blockPairs = spent;
        summary->perTarget = perTarget;
    }
    return pairs;
}

}  // namespace lodmatch
