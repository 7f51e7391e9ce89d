#include "alignment/property_alignment.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/hash_map.h"
#include "base/progress.h"
#include "base/run_log.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

// Keeps an entry and its token list in one object, so that sorting, cutting and dropping
// candidates cannot separate them.
struct Candidate {
    AlignmentEntry entry;
    TokenList shared;  // kind 0 only
};

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Ground-truth link predicates never serve as source predicates.
bool isLinkPredicate(const PredicateProfile& profile) {
    return endsWith(profile.name, "sameAs") || endsWith(profile.name, "exactMatch");
}

// The smaller of size and limit, a negative limit meaning no limit.
std::size_t cut(std::size_t size, int32_t limit) {
    // The step through uint32_t makes -1 into 4294967295, larger than the lists cut here, so size
    // wins; a limit of 0 gives 0. The result is at most size, so a resize to it never adds empty
    // elements.
    return std::min(size, static_cast<std::size_t>(static_cast<uint32_t>(limit)));
}

bool isLong(const PredicateProfile& profile) {
    return profile.length >= longValueLength;
}

// Counts the shared values of one source predicate with each of its target predicates. Values
// are token ids for kind 0 (`Value` = int32_t) and texts otherwise (`Value` = std::string).
template <typename Value>
class KindAligner {
  public:
    KindAligner(DataSource& source, DataSource& target, int32_t kind, float minOverlap)
        : source_(source), target_(target), kind_(kind), minOverlap_(minOverlap) {}

    // Candidates of source predicate p against `targets`, in target order.
    // `referenceCounts` says how many source predicates still need each target's values.
    std::vector<Candidate> align(const PredicateProfile& p, const std::vector<int32_t>& targets,
                                 HashMap<int32_t, int32_t>& referenceCounts) {
        const std::vector<Value> sourceValues = read(source_, p.id);
        // The score divides by the number of different source values, so repeats in the source
        // list do not lower it.
        const HashSet<Value> distinct(sourceValues.begin(), sourceValues.end());
        std::vector<Candidate> candidates;
        for (int32_t q : targets) {
            auto cached = cache_.find(q);
            if (cached == cache_.end()) cached = cache_.emplace(q, read(target_, q)).first;
            const std::vector<Value>& targetValues = cached->second;
            // With no source values there is nothing to compare, yet the count below must still go
            // down or the cached target list would stay.
            if (!distinct.empty()) compare(p, q, distinct, targetValues, candidates);
            // targetValues refers into the cache, so its list may be erased only after compare has
            // finished; the last source predicate that needs q releases it.
            if (--referenceCounts[q] == 0) cache_.erase(q);
            progress(1);
        }
        return candidates;
    }

  private:
    static std::vector<Value> read(DataSource& repository, int32_t predicate) {
        if constexpr (std::is_same_v<Value, int32_t>) {
            return repository.readValueIds(predicate);
        } else {
            return repository.readValueTexts(predicate);
        }
    }

    void compare(const PredicateProfile& p, int32_t q, const HashSet<Value>& distinct,
                 const std::vector<Value>& targetValues, std::vector<Candidate>& candidates) {
        Candidate candidate;
        int64_t shared = 0;
        for (const Value& value : targetValues) {
            if (!distinct.contains(value)) continue;
            ++shared;
            if constexpr (std::is_same_v<Value, int32_t>) candidate.shared.push_back(value);
        }
        if (shared == 0) return;
        // With 4 distinct source values of which 3 are found, the score is 0.75; the size of the
        // target list plays no part.
        const float score = static_cast<float>(shared) / static_cast<float>(distinct.size());
        if (score < minOverlap_) return;
        const int32_t longValues = kind_ == valueKindTokens && isLong(p) ? 1 : 0;
        candidate.entry = {p.id, q, kind_, longValues, score};
        candidates.push_back(std::move(candidate));
    }

    DataSource& source_;
    DataSource& target_;
    int32_t kind_;
    float minOverlap_;
    HashMap<int32_t, std::vector<Value>> cache_;
};

// Aligns the source candidates of one kind with its targets; returns the kept candidates,
// source predicates in ascending id, each with at most kover candidates by score.
template <typename Value>
std::vector<Candidate> alignKind(DataSource& source, DataSource& target, int32_t kind,
                                 const std::vector<const PredicateProfile*>& sourceCandidates,
                                 const std::vector<const PredicateProfile*>& targetsOfKind,
                                 const SystemParameters& parameters) {
    // Pairing: a target at least minOverlap times the source's size, and for kind 0 on the same
    // side of the long-value line.
    std::vector<std::pair<const PredicateProfile*, std::vector<int32_t>>> pairs;
    // One count per planned pair, which the aligner takes down by one as it handles that pair; the
    // two must agree for cached lists to be released on time.
    HashMap<int32_t, int32_t> referenceCounts;
    int64_t pairCount = 0;
    for (const PredicateProfile* s : sourceCandidates) {
        std::vector<int32_t> targets;
        for (const PredicateProfile* t : targetsOfKind) {
            // With minOverlap 0.25, a source count of 200 admits targets from 50 upwards and skips
            // 49.
            if (static_cast<float>(t->count) <
                static_cast<float>(s->count) * parameters.minOverlap) {
                continue;
            }
            if (kind == valueKindTokens && isLong(*t) != isLong(*s)) continue;
            targets.push_back(t->id);
            ++referenceCounts[t->id];
            ++pairCount;
        }
        if (!targets.empty()) pairs.emplace_back(s, std::move(targets));
    }
    if (pairCount == 0) return {};

    // The pairs arrive in rank order; the duplicate check later keeps the earlier entry, so this
    // order settles which one survives.
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first->id < b.first->id; });
    progress(pairCount);
    KindAligner<Value> aligner(source, target, kind, parameters.minOverlap);
    std::vector<Candidate> kept;
    for (const auto& [profile, targets] : pairs) {
        std::vector<Candidate> candidates = aligner.align(*profile, targets, referenceCounts);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) {
                             // Equal scores go to the lower target id, so the cut at kover does
                             // not depend on the order of the targets.
                             if (a.entry.score != b.entry.score) {
                                 return a.entry.score > b.entry.score;
                             }
                             return a.entry.target < b.entry.target;
                         });
        candidates.resize(cut(candidates.size(), parameters.kover));
        for (Candidate& candidate : candidates) kept.push_back(std::move(candidate));
    }
    return kept;
}

// Drops an entry when a kept one of the same kind has exactly the same score and shares its
// source or its target predicate.
bool isDuplicate(const AlignmentEntry& entry, const std::vector<AlignmentEntry>& kept) {
    // If source 1 with target 5 was kept at 0.5, then source 1 with target 7 at 0.5 is dropped,
    // while source 2 with target 7 at 0.5 stays.
    return std::any_of(kept.begin(), kept.end(), [&](const AlignmentEntry& other) {
        return other.kind == entry.kind && other.score == entry.score &&
               (other.source == entry.source || other.target == entry.target);
    });
}

}  // namespace

Alignment alignProperties(DataSource& source, DataSource& target,
                          const SystemParameters& parameters) {
    // The lists below hold pointers into these two vectors, which must therefore not grow or move
    // until alignment is done.
    const std::vector<PredicateProfile> sourceProfiles = source.readPredicateProfiles();
    const std::vector<PredicateProfile> targetProfiles = target.readPredicateProfiles();

    std::array<std::vector<const PredicateProfile*>, valueKindCount> sourceCandidates;
    std::array<std::vector<const PredicateProfile*>, valueKindCount> targetsOfKind;
    for (const PredicateProfile& profile : sourceProfiles) {
        if (isLinkPredicate(profile) || profile.coverage < parameters.alpha) continue;
        sourceCandidates[static_cast<std::size_t>(profile.kind)].push_back(&profile);
    }
    for (const PredicateProfile& profile : targetProfiles) {
        targetsOfKind[static_cast<std::size_t>(profile.kind)].push_back(&profile);
    }
    for (auto& candidates : sourceCandidates) {
        // Equal ranks keep file (id) order.
        std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const PredicateProfile* a, const PredicateProfile* b) { return a->rank > b->rank; });
        // The limit applies to each kind separately, so a kcover of 3 lets through up to 3 source
        // predicates of each kind.
        candidates.resize(cut(candidates.size(), parameters.kcover));
    }

    source.openValueLists(-1);
    target.openValueLists(-1);
    std::vector<Candidate> output;
    for (int32_t kind = 0; kind < valueKindCount; ++kind) {
        const auto k = static_cast<std::size_t>(kind);
        std::vector<Candidate> kept =
            kind == valueKindTokens
                ? alignKind<int32_t>(source, target, kind, sourceCandidates[k], targetsOfKind[k],
                                     parameters)
                : alignKind<std::string>(source, target, kind, sourceCandidates[k],
                                         targetsOfKind[k], parameters);
        for (Candidate& candidate : kept) output.push_back(std::move(candidate));
    }

    Alignment result;
    for (Candidate& candidate : output) {
        if (isDuplicate(candidate.entry, result.entries)) continue;
        result.entries.push_back(candidate.entry);
        // Added only once the entry is kept, so list k stays beside the k-th kept entry of this
        // kind even after duplicates were dropped.
        if (candidate.entry.kind == valueKindTokens) {
            result.tokenLists.push_back(std::move(candidate.shared));
        }
    }
    for (const AlignmentEntry& entry : result.entries) {
        // The ids serve as positions here, so each profile must stand at the index equal to its
        // id.
        writeConsoleAndLog(sourceProfiles[static_cast<std::size_t>(entry.source)].name + "\t" +
                           targetProfiles[static_cast<std::size_t>(entry.target)].name);
    }
    return result;
}

}  // namespace lodmatch
