#include "unsupervised/candidate_generation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <string_view>

#include "base/hash_map.h"
#include "base/worker_threads.h"
#include "unsupervised/text_keys.h"

namespace lodmatch {
namespace {

// The keys of one side by dense key number: which subjects hold each, and each subject's keys,
// both as flat lists (offsets into one array).
struct KeyLists {
    std::vector<int64_t> subjectStart;  // per subject + 1: into subjectKeys
    std::vector<int32_t> subjectKeys;   // key numbers, in the order of the subject's keys
    std::vector<int64_t> keyStart;      // per key number + 1: into keySubjects
    std::vector<int32_t> keySubjects;   // ascending per key
};

// Numbers the keys of `keys` through `numbers` (a new key gets the next number, and its text in
// keyOfNumber) and gathers both directions.
KeyLists numberKeys(const std::vector<std::vector<uint64_t>>& keys,
                    HashMap<uint64_t, int32_t>& numbers, std::vector<uint64_t>& keyOfNumber) {
    KeyLists lists;
    lists.subjectStart.reserve(keys.size() + 1);
    lists.subjectStart.push_back(0);
    std::size_t total = 0;
    for (const std::vector<uint64_t>& subjectKeys : keys) total += subjectKeys.size();
    lists.subjectKeys.reserve(total);
    for (const std::vector<uint64_t>& subjectKeys : keys) {
        for (uint64_t key : subjectKeys) {
            const auto [found, added] =
                numbers.try_emplace(key, static_cast<int32_t>(keyOfNumber.size()));
            if (added) keyOfNumber.push_back(key);
            lists.subjectKeys.push_back(found->second);
        }
        lists.subjectStart.push_back(static_cast<int64_t>(lists.subjectKeys.size()));
    }
    // Counting sort by key number: subjects come out ascending within each key.
    lists.keyStart.assign(keyOfNumber.size() + 1, 0);
    for (int32_t number : lists.subjectKeys) ++lists.keyStart[static_cast<std::size_t>(number) + 1];
    for (std::size_t k = 1; k < lists.keyStart.size(); ++k)
        lists.keyStart[k] += lists.keyStart[k - 1];
    std::vector<int64_t> next(lists.keyStart.begin(), lists.keyStart.end() - 1);
    lists.keySubjects.resize(lists.subjectKeys.size());
    for (std::size_t subject = 0; subject + 1 < lists.subjectStart.size(); ++subject) {
        for (int64_t i = lists.subjectStart[subject]; i < lists.subjectStart[subject + 1]; ++i) {
            const auto number =
                static_cast<std::size_t>(lists.subjectKeys[static_cast<std::size_t>(i)]);
            lists.keySubjects[static_cast<std::size_t>(next[number]++)] =
                static_cast<int32_t>(subject);
        }
    }
    return lists;
}

// How many subjects of a side hold key number k.
int64_t holders(const KeyLists& lists, std::size_t k) {
    return k + 1 < lists.keyStart.size() ? lists.keyStart[k + 1] - lists.keyStart[k] : 0;
}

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
    HashMap<uint64_t, int32_t> numbers;
    std::vector<uint64_t> keyOfNumber;
    // Once numbered, the keys themselves are no longer needed.
    const KeyLists sources = numberKeys(sourceKeys, numbers, keyOfNumber);
    std::vector<std::vector<uint64_t>>().swap(sourceKeys);
    const KeyLists targets = numberKeys(targetKeys, numbers, keyOfNumber);
    std::vector<std::vector<uint64_t>>().swap(targetKeys);
    HashMap<uint64_t, int32_t>().swap(numbers);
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
