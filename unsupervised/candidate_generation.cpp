#include "unsupervised/candidate_generation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <iterator>
#include <span>
#include <string_view>

#include "base/parallel_sort.h"
#include "base/worker_threads.h"
#include "unsupervised/key_lists.h"
#include "unsupervised/text_keys.h"

namespace lodmatch {
namespace {

// A partner's sum may lie anywhere in `evidence`, and a key's weight and list anywhere in
// theirs: each is fetched this many partners (or keys) ahead, while those before are added.
// Sums, weights and lists lie in huge pages, so that these reads at random seldom miss the
// address cache as well.
constexpr int64_t partnersAhead = 16;
constexpr int64_t keysAhead = 4;

// What a shared key says, by the spans it has on the two sides: its weight times, for each
// side, 1 up to a span of 8 tokens and sqrt(8 / span) beyond, as a cosine divides by the
// values' lengths. A long description shares many words with many others; a title that shares
// one of its few words with another title says more. Short values (names, titles, addresses)
// all count alike: dividing by their lengths too thins the candidates, and with them the
// non-matches the model learns from.
constexpr std::size_t fullSpan = 8;
const std::array<float, 256> spanFactors = [] {
    std::array<float, 256> factors{};
    for (std::size_t span = 0; span < factors.size(); ++span) {
        factors[span] = span <= fullSpan
                            ? 1.0f
                            : std::sqrt(static_cast<float>(fullSpan) / static_cast<float>(span));
    }
    return factors;
}();

// Subjects [begin, end) of `from` each keep their `keep` best partners of `to` by summed key
// weight (keys without weight add nothing), ties to the smaller id, and of those only the ones
// with at least `share` of the best partner's weight; appended to `pairs` (a target's in
// ascending key order, a source's by evidence). `evidence` and `touchedRoom` have room for every
// subject of `to`; `evidence` is all zero before and after.
void bestPartners(const KeyLists& from, const KeyLists& to, std::size_t begin, std::size_t end,
                  const LargeVector<float>& weights, int32_t keep, float share, bool fromIsSource,
                  LargeVector<float>& evidence, std::vector<int32_t>& touchedRoom,
                  std::vector<PairKey>& pairs) {
    // The subject's weighted keys as ranges of partners, gathered first so that the partners'
    // sums can be fetched a fixed distance ahead across the ranges: most ranges are short
    // (rare keys), and a lookahead within one range would leave their partners unfetched.
    struct Range {
        int64_t begin;
        int64_t end;
        float weight;  // the key's, times the subject's span factor
    };
    thread_local std::vector<Range> ranges;
    for (std::size_t subject = begin; subject < end; ++subject) {
        ranges.clear();
        const int64_t keysEnd = from.subjectStart[subject + 1];
        for (int64_t i = from.subjectStart[subject]; i < keysEnd; ++i) {
            if (i + keysAhead < keysEnd) {
                const auto ahead = static_cast<std::size_t>(
                    from.subjectKeys[static_cast<std::size_t>(i + keysAhead)]);
                __builtin_prefetch(&weights[ahead]);
                __builtin_prefetch(&to.keyStart[ahead]);
            }
            const auto number =
                static_cast<std::size_t>(from.subjectKeys[static_cast<std::size_t>(i)]);
            const float weight = weights[number];  // positive for every weighted key
            if (weight == 0.0f) continue;
            const int64_t first = to.keyStart[number];
            const int64_t last = to.keyStart[number + 1];
            if (first == last) continue;
            __builtin_prefetch(&to.keySubjects[static_cast<std::size_t>(first)]);
            const uint8_t span = from.subjectSpans[static_cast<std::size_t>(i)];
            ranges.push_back({first, last, weight * spanFactors[span]});
        }
        // A second cursor runs `partnersAhead` partners ahead through the ranges.
        std::size_t aheadRange = 0;
        int64_t aheadAt = ranges.empty() ? 0 : ranges[0].begin;
        const auto fetchAhead = [&] {
            if (aheadRange == ranges.size()) return;
            __builtin_prefetch(&evidence[static_cast<std::size_t>(
                to.keySubjects[static_cast<std::size_t>(aheadAt)])]);
            if (++aheadAt == ranges[aheadRange].end && ++aheadRange < ranges.size())
                aheadAt = ranges[aheadRange].begin;
        };
        for (int64_t k = 0; k < partnersAhead; ++k) fetchAhead();
        // Partners met so far, each once; room for all, so that a partner is written down
        // without a branch (whether it is new is a coin toss the processor would guess wrong
        // half the time).
        std::size_t touchedCount = 0;
        for (const Range& range : ranges) {
            for (int64_t j = range.begin; j < range.end; ++j) {
                fetchAhead();
                const int32_t other = to.keySubjects[static_cast<std::size_t>(j)];
                float& held = evidence[static_cast<std::size_t>(other)];
                touchedRoom[touchedCount] = other;
                touchedCount += held == 0.0f ? 1 : 0;
                held += range.weight * spanFactors[to.keySpans[static_cast<std::size_t>(j)]];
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
        for (int32_t other : touched) evidence[static_cast<std::size_t>(other)] = 0.0f;
        const auto self = static_cast<int32_t>(subject);
        // A target's pairs in key order are its sources ascending.
        if (!fromIsSource) std::sort(touched.begin(), touched.begin() + kept);
        for (std::size_t i = 0; i < kept; ++i) {
            pairs.push_back(fromIsSource ? makePairKey(self, touched[i])
                                         : makePairKey(touched[i], self));
        }
    }
}

// A run of one side's subjects whose partners one thread picks.
struct Run {
    bool sources;
    std::size_t begin;
    std::size_t end;
};

// Replaces this rank's runs and the pairs found in each by two runs that hold every rank's:
// all sources' pairs, by source, and all targets' pairs, in key order, as the ranks' runs in
// rank order hold them.
void joinRunsOverRanks(const RankExchange& ranks, std::vector<Run>& runs,
                       std::vector<std::vector<PairKey>>& found) {
    std::vector<PairKey> sides[2];  // targets', sources'
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::vector<PairKey>& side = sides[runs[r].sources ? 1 : 0];
        side.insert(side.end(), found[r].begin(), found[r].end());
        std::vector<PairKey>().swap(found[r]);
    }
    runs = {{true, 0, 0}, {false, 0, 0}};
    found.clear();
    found.push_back(joinOverRanks(ranks, std::move(sides[1]), true));
    found.push_back(joinOverRanks(ranks, std::move(sides[0]), true));
}

}  // namespace

void addBlockingKeys(const SPOEntry& entry, const std::vector<int32_t>& predicates,
                     const std::vector<int32_t>& wholePredicates, const TokenKeyTable& tokens,
                     SubjectKeys& out, const std::vector<int32_t>& codePredicates) {
    // Gathered in a buffer that stays with the thread, to be sorted before they are added.
    thread_local std::vector<uint64_t> keys;
    keys.clear();
    // Each value's keys get its span once its tokens are counted.
    std::size_t valueStart = 0;
    const auto endValue = [&](std::size_t valueTokens) {
        for (std::size_t k = valueStart; k < keys.size(); ++k)
            keys[k] = blockingKey(keys[k], valueTokens);
        valueStart = keys.size();
    };
    visitValueTokens(
        entry, predicates, tokens,
        [&](int32_t token, int32_t next) {
            keys.push_back(tokens.hash(token));
            if (next >= 0 && (tokens.holdsDigit(token) || tokens.holdsDigit(next)))
                keys.push_back(tokens.joinedHash(token, next));
        },
        endValue);
    visitValueTokens(
        entry, codePredicates, tokens,
        [&](int32_t token, int32_t) {
            if (tokens.isCode(token)) keys.push_back(tokens.hash(token));
        },
        endValue);
    for (int32_t predicate : wholePredicates) {
        auto values = entry.strings.find(predicate);
        if (values == entry.strings.end()) continue;
        // A prefix no token can have keeps whole values apart from tokens.
        static const uint64_t wholeValuePrefix = textHash("\x01");
        for (const std::string& value : values->second)
            keys.push_back(blockingKey(continueHash(wholeValuePrefix, value), 1));
    }
    // A key held by several values keeps the shortest one's span: sorted, it comes first.
    std::sort(keys.begin(), keys.end());
    const auto end = std::unique(keys.begin(), keys.end(),
                                 [](uint64_t a, uint64_t b) { return keyHash(a) == keyHash(b); });
    out.add({keys.begin(), end});
}

std::vector<PairKey> generateCandidates(SubjectKeys sourceKeys, SubjectKeys targetKeys,
                                        const CandidateSettings& settings,
                                        CandidateSummary* summary) {
    NumberedKeys numbered = numberKeys(sourceKeys, targetKeys, settings.threads);
    // Once numbered, the keys themselves are no longer needed.
    sourceKeys = SubjectKeys{};
    targetKeys = SubjectKeys{};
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
    sortOnThreads(
        blocks,
        [](const Block& a, const Block& b) {
            return a.pairs != b.pairs ? a.pairs < b.pairs : a.key < b.key;
        },
        settings.threads);
    const int64_t budget =
        settings.pairsPerSubject * static_cast<int64_t>(sourceSubjects + targetSubjects);
    LargeVector<float> weights;
    weights.assign(keyOfNumber.size(), 0.0f);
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
    // This rank's share of the subjects of both sides in runs taken by the threads as they come
    // free, so that no thread waits for another's side; each thread has its own sums. Subjects
    // differ in cost: a few runs a thread keep the last ones from running on alone.
    const std::size_t runsPerSide =
        std::max<std::size_t>(16, 4 * static_cast<std::size_t>(std::max(settings.threads, 1)));
    std::vector<Run> runs;
    for (const bool sourcesSide : {true, false}) {
        const IdRange share = settings.ranks.share(
            static_cast<int64_t>(sourcesSide ? sourceSubjects : targetSubjects));
        const auto first = static_cast<std::size_t>(share.begin);
        const auto count = static_cast<std::size_t>(share.size());
        for (std::size_t k = 0; k < runsPerSide; ++k) {
            const std::size_t begin = first + count * k / runsPerSide;
            const std::size_t end = first + count * (k + 1) / runsPerSide;
            if (begin < end) runs.push_back({sourcesSide, begin, end});
        }
    }
    std::vector<std::vector<PairKey>> found(runs.size());
    std::atomic<std::size_t> nextRun{0};
    const auto workers = static_cast<int32_t>(std::clamp<std::size_t>(
        runs.size(), 1, static_cast<std::size_t>(std::max(settings.threads, 1))));
    runOnThreads(workers, [&](int32_t) {
        const std::size_t room = std::max(sourceSubjects, targetSubjects);
        LargeVector<float> evidence;
        evidence.assign(room, 0.0f);
        std::vector<int32_t> touchedRoom(room + 1);
        for (std::size_t r = nextRun++; r < runs.size(); r = nextRun++) {
            const Run& run = runs[r];
            if (run.sources) {
                bestPartners(sources, targets, run.begin, run.end, weights, settings.perSource,
                             settings.evidenceShare, true, evidence, touchedRoom, found[r]);
            } else {
                bestPartners(targets, sources, run.begin, run.end, weights, perTarget,
                             settings.evidenceShare, false, evidence, touchedRoom, found[r]);
            }
        }
    });
    if (!settings.ranks.alone()) joinRunsOverRanks(settings.ranks, runs, found);
    // The targets' runs in order are in key order already. The sources' runs, in order, hold
    // each target's sources ascending, so placing their pairs by target keeps that order: a
    // stable counting sort puts them in key order too. The two lists are then joined, a pair
    // both sides kept written once.
    std::vector<int64_t> targetStart(targetSubjects + 1, 0);
    std::size_t targetPairs = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (!runs[r].sources) {
            targetPairs += found[r].size();
            continue;
        }
        for (PairKey pair : found[r]) ++targetStart[static_cast<std::size_t>(pairTarget(pair)) + 1];
    }
    for (std::size_t t = 0; t < targetSubjects; ++t) targetStart[t + 1] += targetStart[t];
    std::vector<PairKey> bySource(static_cast<std::size_t>(targetStart[targetSubjects]));
    std::vector<PairKey> byTarget;
    byTarget.reserve(targetPairs);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].sources) {
            for (PairKey pair : found[r])
                bySource[static_cast<std::size_t>(
                    targetStart[static_cast<std::size_t>(pairTarget(pair))]++)] = pair;
        } else {
            byTarget.insert(byTarget.end(), found[r].begin(), found[r].end());
        }
        std::vector<PairKey>().swap(found[r]);
    }
    std::vector<int64_t>().swap(targetStart);
    std::vector<PairKey> pairs;
    pairs.reserve(bySource.size() + byTarget.size());
    std::set_union(bySource.begin(), bySource.end(), byTarget.begin(), byTarget.end(),
                   std::back_inserter(pairs));
    if (summary) {
        summary->keys = static_cast<int64_t>(blocks.size());
        summary->purgedKeys = static_cast<int64_t>(blocks.size()) - weighted;
        summary->blockPairs = spent;
        summary->perTarget = perTarget;
    }
    return pairs;
}

}  // namespace lodmatch
