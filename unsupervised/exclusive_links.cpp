#include "unsupervised/exclusive_links.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <string>

#include "base/failure.h"
#include "base/large_buffer.h"
#include "base/parallel_sort.h"
#include "base/worker_threads.h"

namespace lodmatch {
namespace {

// The figures both functions share: each candidate's likelihood factor 2^w, each side's prior
// odds, and per subject the prior-weighted factors of its competing candidates.
struct Competition {
    bool sourceOnce = false;
    bool targetOnce = false;
    double independentPrior = 0;
    double sourcePrior = 0;
    double targetPrior = 0;
    // Arrays of a size with the candidates or the subjects sit in huge pages: fresh ones cost
    // a page fault every 4 KiB otherwise, and they are read at random.
    LargeVector<double> factors;
    LargeVector<double> sourceTotals;  // by source id
    LargeVector<double> targetTotals;  // by target id

    explicit Competition(const CompetingCandidates& in) {
        const std::vector<PairKey>& pairs = *in.pairs;
        const double matches = in.lambda * static_cast<double>(pairs.size());
        const auto matchedShare = [&](int32_t subjects) {
            return std::min(0.999, matches / std::max(1.0, static_cast<double>(subjects)));
        };
        sourceOnce =
            in.cardinality == Cardinality::oneToOne || in.cardinality == Cardinality::manyToOne;
        targetOnce =
            in.cardinality == Cardinality::oneToOne || in.cardinality == Cardinality::oneToMany;
        independentPrior = in.lambda / (1.0 - in.lambda);
        sourcePrior = in.lambda / (1.0 - matchedShare(in.sourceCount));
        targetPrior = in.lambda / (1.0 - matchedShare(in.targetCount));
        // Totals by subject id (candidate ids lie within the repositories).
        int32_t sourceIds = 0;
        int32_t targetIds = 0;
        for (PairKey pair : pairs) {
            sourceIds = std::max(sourceIds, pairSource(pair) + 1);
            targetIds = std::max(targetIds, pairTarget(pair) + 1);
        }
        sourceTotals.assign(static_cast<std::size_t>(sourceIds), 0.0);
        targetTotals.assign(static_cast<std::size_t>(targetIds), 0.0);
        factors.resize(pairs.size());
        runOverShares(pairs.size(), in.threads, [&](std::size_t begin, std::size_t end, int32_t) {
            for (std::size_t i = begin; i < end; ++i)
                factors[i] = std::exp2(std::clamp((*in.weights)[i], -1000.0, 1000.0));
        });
        // Candidates mostly come by target: their sources' totals lie anywhere, and are
        // fetched a few candidates ahead.
        constexpr std::size_t ahead = 16;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (i + ahead < pairs.size())
                __builtin_prefetch(
                    &sourceTotals[static_cast<std::size_t>(pairSource(pairs[i + ahead]))]);
            sourceTotals[static_cast<std::size_t>(pairSource(pairs[i]))] +=
                sourcePrior * factors[i];
            targetTotals[static_cast<std::size_t>(pairTarget(pairs[i]))] +=
                targetPrior * factors[i];
        }
    }

    // The probability of candidate i when the candidates competing for its source weigh
    // `sourceTotal` and those competing for its target `targetTotal` (itself included).
    double probability(std::size_t i, double sourceTotal, double targetTotal) const {
        const double independent = independentPrior * factors[i];
        double p = independent / (1.0 + independent);
        if (sourceOnce) p = std::min(1.0, sourcePrior * factors[i] / (1.0 + sourceTotal));
        if (targetOnce) {
            p = std::min(sourceOnce ? p : 1.0, targetPrior * factors[i] / (1.0 + targetTotal));
        }
        return p;
    }
    // With every candidate of its subjects still competing.
    double probability(std::size_t i, PairKey pair) const {
        return probability(i, sourceTotals[static_cast<std::size_t>(pairSource(pair))],
                           targetTotals[static_cast<std::size_t>(pairTarget(pair))]);
    }
    // With no competitor left.
    double unopposed(std::size_t i) const {
        return probability(i, sourcePrior * factors[i], targetPrior * factors[i]);
    }
};

// Candidates grouped by subject id: those of subject k at members[start[k], start[k + 1]),
// each with its other subject and its factor beside it, so that walking a subject's candidates
// reads one run of memory and not the pairs and factors at random.
struct CandidatesBySubject {
    struct Member {
        uint32_t candidate;
        int32_t other;  // the candidate's subject of the other side
        double factor;
    };
    LargeVector<uint32_t> start;
    LargeVector<Member> members;

    // The candidates `chosen` (indices into `pairs`, ascending) by the subject `side` gives.
    CandidatesBySubject(const std::vector<PairKey>& pairs, const LargeVector<uint32_t>& chosen,
                        const LargeVector<double>& factors, std::size_t ids,
                        int32_t (*side)(PairKey), int32_t (*otherSide)(PairKey))
        : start(ids + 1, 0), members(chosen.size()) {
        for (uint32_t i : chosen) ++start[static_cast<std::size_t>(side(pairs[i])) + 1];
        for (std::size_t k = 0; k < ids; ++k) start[k + 1] += start[k];
        LargeVector<uint32_t> filled(start.begin(), start.end() - 1);
        for (uint32_t i : chosen) {
            members[filled[static_cast<std::size_t>(side(pairs[i]))]++] = {i, otherSide(pairs[i]),
                                                                           factors[i]};
        }
    }
};

// Candidate i's odds with every competitor present.
double oddsOf(const Competition& competition, std::size_t i, PairKey pair) {
    const double p = competition.probability(i, pair);
    return p >= 1.0 ? 1e300 : p / (1.0 - p);
}

// The assignment of assignExclusiveLinks over `competition`, whose totals it changes.
std::vector<ScoredPair> assign(const CompetingCandidates& candidates, Competition& competition,
                               std::vector<float>& probabilities,
                               const std::vector<float>& tieBreak, float threshold) {
    const std::vector<PairKey>& pairs = *candidates.pairs;
    if (pairs.size() >= std::numeric_limits<uint32_t>::max())
        failData("candidates", std::to_string(pairs.size()), "more than 2^32 - 1");
    // Only candidates that reach the threshold once all their competitors have left can ever
    // be linked; the others are not ranked.
    std::vector<uint32_t> order;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (competition.unopposed(i) >= threshold) order.push_back(static_cast<uint32_t>(i));
    }
    // Where both sides are held to one link, a linked subject's other candidates leave the
    // totals of their other subjects: every candidate by subject. Otherwise nothing leaves,
    // and the lists stay empty.
    const bool exclusive = competition.sourceOnce && competition.targetOnce;
    LargeVector<uint32_t> all(exclusive ? pairs.size() : 0);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint32_t>(i);
    const auto source = [](PairKey p) { return pairSource(p); };
    const auto target = [](PairKey p) { return pairTarget(p); };
    const std::size_t sourceIds = competition.sourceTotals.size();
    const std::size_t targetIds = competition.targetTotals.size();
    // The sources' lists on one thread; the targets' lists (the quicker, as candidates mostly
    // come by target) on another, and the ranking after them on two threads, or beside them on
    // the threads left with more.
    std::optional<CandidatesBySubject> bySourceLists;
    std::optional<CandidatesBySubject> byTargetLists;
    const auto rankCandidates = [&](int32_t sortThreads) {
        sortOnThreads(
            order,
            [&](uint32_t a, uint32_t b) {
                if (probabilities[a] != probabilities[b])
                    return probabilities[a] > probabilities[b];
                if (tieBreak[a] != tieBreak[b]) return tieBreak[a] > tieBreak[b];
                return pairs[a] < pairs[b];
            },
            sortThreads);
    };
    const int32_t threads = std::max(candidates.threads, 1);
    const int32_t tasks = std::min(threads, 3);
    runOnThreads(tasks, [&](int32_t index) {
        if (index == 0)
            bySourceLists.emplace(pairs, all, competition.factors, sourceIds, source, target);
        if (index == 1 || tasks == 1) {
            byTargetLists.emplace(pairs, all, competition.factors, targetIds, target, source);
            if (tasks < 3) rankCandidates(1);
        }
        if (index == 2) rankCandidates(threads - 2);
    });
    const CandidatesBySubject& bySource = *bySourceLists;
    const CandidatesBySubject& byTarget = *byTargetLists;
    LargeVector<uint32_t>().swap(all);
    // Each rank's candidate with its subjects beside it, so that the walk in rank order reads
    // them in order, not from the pairs at random; and each candidate's rank. Both made on the
    // threads, each writing places of its own.
    struct Ranked {
        uint32_t candidate;
        int32_t source;
        int32_t target;
    };
    LargeVector<Ranked> ranked(order.size());
    LargeVector<uint32_t> rankOf(pairs.size(), std::numeric_limits<uint32_t>::max());
    runOverShares(order.size(), threads, [&](std::size_t begin, std::size_t end, int32_t) {
        for (std::size_t r = begin; r < end; ++r) {
            const uint32_t i = order[r];
            ranked[r] = {i, pairSource(pairs[i]), pairTarget(pairs[i])};
            rankOf[i] = static_cast<uint32_t>(r);
        }
    });
    std::vector<uint32_t>().swap(order);
    std::vector<char> sourceLinked(competition.sourceTotals.size(), 0);
    std::vector<char> targetLinked(competition.targetTotals.size(), 0);

    // Candidates are taken in rank order; one passed over before a competitor left is taken
    // again (smallest rank first) from `again`.
    std::size_t next = 0;
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<>> again;
    LargeVector<char> queued(pairs.size(), 0);
    // A candidate's probability only rises as competitors leave, so one already passed over
    // is taken again only once it reaches the threshold. Of those passed over, only the ones
    // that fell short of it can be: the others' subjects are linked for good. So each
    // subject lists its candidates that fell short (linked through `shortOf` on both sides,
    // each candidate once), and only those are looked at again when a competitor leaves.
    // Entries are fewer than the candidates, whose count fits 32 bits with one value to spare.
    constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
    struct FellShort {
        uint32_t candidate;
        uint32_t nextOfSource;
        uint32_t nextOfTarget;
    };
    std::vector<FellShort> fellShort;
    std::vector<uint32_t> shortOfSource(sourceIds, none);
    std::vector<uint32_t> shortOfTarget(targetIds, none);
    LargeVector<char> listed(pairs.size(), 0);
    const auto noteShort = [&](uint32_t k, std::size_t s, std::size_t t) {
        if (listed[k]) return;
        listed[k] = 1;
        fellShort.push_back({k, shortOfSource[s], shortOfTarget[t]});
        shortOfSource[s] = shortOfTarget[t] = static_cast<uint32_t>(fellShort.size() - 1);
    };
    const auto requeue = [&](bool bySource, std::size_t subject) {
        uint32_t at = bySource ? shortOfSource[subject] : shortOfTarget[subject];
        while (at != none) {
            const FellShort& entry = fellShort[static_cast<std::size_t>(at)];
            at = bySource ? entry.nextOfSource : entry.nextOfTarget;
            const uint32_t k = entry.candidate;
            if (queued[k]) continue;
            const auto s = static_cast<std::size_t>(pairSource(pairs[k]));
            const auto t = static_cast<std::size_t>(pairTarget(pairs[k]));
            if (sourceLinked[s] || targetLinked[t]) continue;
            if (competition.probability(k, pairs[k]) >= threshold) {
                queued[k] = 1;
                again.push(rankOf[k]);
            }
        }
    };
    // Candidate `linked` is linked: the other candidates of its subject `subject` (of one side)
    // leave the totals of their other subjects (of the other side), whose ranked candidates may
    // now reach the threshold.
    const auto leave = [&](std::size_t linked, const CandidatesBySubject& bySubject,
                           std::size_t subject, LargeVector<double>& totals, double prior,
                           bool otherIsSource) {
        // A subject's candidates' other subjects lie anywhere in the totals: each is fetched a
        // few candidates ahead.
        constexpr uint32_t ahead = 4;
        const uint32_t first = bySubject.start[subject];
        const uint32_t last = bySubject.start[subject + 1];
        const std::vector<uint32_t>& shortOf = otherIsSource ? shortOfSource : shortOfTarget;
        const std::vector<char>& otherLinked = otherIsSource ? sourceLinked : targetLinked;
        for (uint32_t k = first; k < last; ++k) {
            if (k + ahead < last) {
                const auto soon = static_cast<std::size_t>(bySubject.members[k + ahead].other);
                __builtin_prefetch(&totals[soon]);
                __builtin_prefetch(&shortOf[soon]);
                __builtin_prefetch(&otherLinked[soon]);
            }
            const CandidatesBySubject::Member& member = bySubject.members[k];
            if (member.candidate == linked) continue;
            const auto other = static_cast<std::size_t>(member.other);
            // A linked subject's figures are never read again.
            if (otherLinked[other]) continue;
            totals[other] = std::max(0.0, totals[other] - prior * member.factor);
            requeue(otherIsSource, other);
        }
    };
    std::vector<ScoredPair> links;
    while (next < ranked.size() || !again.empty()) {
        std::size_t rank;
        if (!again.empty() && (next >= ranked.size() || again.top() < next)) {
            rank = again.top();
            again.pop();
            queued[ranked[rank].candidate] = 0;
        } else {
            rank = next++;
            // Ranked candidates' subjects lie anywhere in the figures, and their factors
            // anywhere in the candidates': fetched a few ranks ahead; so are the starts of
            // their subjects' candidate lists, and a little later the lists themselves, which
            // a link walks.
            constexpr std::size_t ahead = 8;
            if (rank + ahead < ranked.size()) {
                const Ranked& soon = ranked[rank + ahead];
                const auto s = static_cast<std::size_t>(soon.source);
                const auto t = static_cast<std::size_t>(soon.target);
                __builtin_prefetch(&sourceLinked[s]);
                __builtin_prefetch(&targetLinked[t]);
                __builtin_prefetch(&competition.sourceTotals[s]);
                __builtin_prefetch(&competition.targetTotals[t]);
                __builtin_prefetch(&competition.factors[soon.candidate]);
                __builtin_prefetch(&probabilities[soon.candidate]);
                if (exclusive) {
                    __builtin_prefetch(&bySource.start[s]);
                    __builtin_prefetch(&byTarget.start[t]);
                }
            }
            if (exclusive && rank + ahead / 2 < ranked.size()) {
                const Ranked& soon = ranked[rank + ahead / 2];
                // A subject without candidates starts at the lists' end: an address only.
                __builtin_prefetch(bySource.members.data() +
                                   bySource.start[static_cast<std::size_t>(soon.source)]);
                __builtin_prefetch(byTarget.members.data() +
                                   byTarget.start[static_cast<std::size_t>(soon.target)]);
            }
        }
        const std::size_t i = ranked[rank].candidate;
        const auto s = static_cast<std::size_t>(ranked[rank].source);
        const auto t = static_cast<std::size_t>(ranked[rank].target);
        if (competition.sourceOnce && sourceLinked[s]) continue;
        if (competition.targetOnce && targetLinked[t]) continue;
        const auto p = static_cast<float>(
            competition.probability(i, competition.sourceTotals[s], competition.targetTotals[t]));
        probabilities[i] = std::max(probabilities[i], p);
        if (!(p >= threshold)) {
            if (exclusive) noteShort(static_cast<uint32_t>(i), s, t);
            continue;
        }
        links.push_back({pairs[i], probabilities[i]});
        sourceLinked[s] = 1;
        targetLinked[t] = 1;
        if (exclusive) {
            leave(i, bySource, s, competition.targetTotals, competition.targetPrior, false);
            leave(i, byTarget, t, competition.sourceTotals, competition.sourcePrior, true);
        }
    }
    sortOnThreads(
        links, [](const ScoredPair& a, const ScoredPair& b) { return a.key < b.key; }, threads);
    return links;
}

}  // namespace

std::vector<double> exclusiveOdds(const CompetingCandidates& candidates) {
    const Competition competition(candidates);
    const std::vector<PairKey>& pairs = *candidates.pairs;
    std::vector<double> odds(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) odds[i] = oddsOf(competition, i, pairs[i]);
    return odds;
}

std::vector<ScoredPair> assignExclusiveLinks(const CompetingCandidates& candidates,
                                             std::vector<float>& probabilities,
                                             const std::vector<float>& tieBreak, float threshold) {
    Competition competition(candidates);
    return assign(candidates, competition, probabilities, tieBreak, threshold);
}

std::vector<ScoredPair> exclusiveLinks(const CompetingCandidates& candidates,
                                       std::vector<float>& probabilities,
                                       const std::vector<float>& tieBreak, float threshold) {
    Competition competition(candidates);
    const std::vector<PairKey>& pairs = *candidates.pairs;
    probabilities.resize(pairs.size());
    runOverShares(pairs.size(), candidates.threads,
                  [&](std::size_t begin, std::size_t end, int32_t) {
                      for (std::size_t i = begin; i < end; ++i) {
                          const double odds = oddsOf(competition, i, pairs[i]);
                          probabilities[i] = static_cast<float>(odds / (1.0 + odds));
                      }
                  });
    return assign(candidates, competition, probabilities, tieBreak, threshold);
}

}  // namespace lodmatch
