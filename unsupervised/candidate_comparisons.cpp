#include "unsupervised/candidate_comparisons.h"

#include <algorithm>
#include <random>

#include "alignment/alignment_file.h"
#include "alignment/property_alignment.h"
#include "base/failure.h"
#include "base/worker_threads.h"
#include "blocking/block_file.h"
#include "repository/token_dictionary.h"
#include "unsupervised/prepared_values.h"

namespace lodmatch {
namespace {

// Opens a repository for the auto job: text predicates with their tokens, every other
// predicate as texts (numbers are parsed by the measures, in double precision).
std::vector<SPOEntry> loadAllEntries(DataSource& repository, int32_t threads) {
    PredicateKindMap kinds;
    for (const PredicateProfile& profile : repository.readPredicateProfiles()) {
        kinds[profile.id] = profile.kind == valueKindTokens ? valueKindTokens : valueKindIri;
    }
    repository.openSubjects(kinds);
    std::vector<SPOEntry> entries(static_cast<std::size_t>(repository.subjectCount));
    std::vector<EntryReader> readers(static_cast<std::size_t>(threads));
    const DataSource& shared = repository;
    runOverShares(entries.size(), threads, [&](std::size_t begin, std::size_t end, int32_t share) {
        EntryReader& reader = readers[static_cast<std::size_t>(share)];
        for (std::size_t i = begin; i < end; ++i)
            entries[i] = shared.getEntry(static_cast<int32_t>(i), reader);
    });
    return entries;
}

// make(entry) for every entry, on `threads` threads, in entry order.
template <typename Make>
auto forEachEntry(const std::vector<SPOEntry>& entries, int32_t threads, Make make) {
    std::vector<decltype(make(entries.front()))> out(entries.size());
    runOverShares(entries.size(), threads, [&](std::size_t begin, std::size_t end, int32_t) {
        for (std::size_t i = begin; i < end; ++i) out[i] = make(entries[i]);
    });
    return out;
}

// Agreement levels of the given pairs, computed on `threads` threads.
LevelMatrix levelsOf(const std::vector<PairKey>& pairs, const std::vector<PlannedComparison>& plan,
                     const MeasureContext& context, const std::vector<SPOEntry>& sources,
                     const std::vector<SPOEntry>& targets, int32_t threads,
                     std::vector<float>* values = nullptr) {
    LevelMatrix matrix;
    matrix.comparisons = static_cast<int32_t>(plan.size());
    matrix.levels.assign(pairs.size() * plan.size(), missingLevel);
    if (values) values->assign(pairs.size() * plan.size(), -1.0f);
    const auto count =
        static_cast<int32_t>(std::clamp<std::size_t>(pairs.size() / 256, 1, threads));
    runOnThreads(count, [&](int32_t index) {
        const std::size_t begin = pairs.size() * static_cast<std::size_t>(index) / count;
        const std::size_t end = pairs.size() * static_cast<std::size_t>(index + 1) / count;
        for (std::size_t i = begin; i < end; ++i) {
            const int32_t sourceId = pairSource(pairs[i]);
            const int32_t targetId = pairTarget(pairs[i]);
            const SPOEntry& source = sources[static_cast<std::size_t>(sourceId)];
            const SPOEntry& target = targets[static_cast<std::size_t>(targetId)];
            for (std::size_t c = 0; c < plan.size(); ++c) {
                const float value =
                    evaluatePlanned(plan[c], context, sourceId, source, targetId, target);
                matrix.levels[i * plan.size() + c] = levelOf(plan[c].measure, value);
                if (values) (*values)[i * plan.size() + c] = value;
            }
        }
    });
    return matrix;
}

// Random source-target pairs, drawn with a fixed seed so runs repeat.
std::vector<PairKey> randomPairs(int32_t sourceCount, int32_t targetCount, int32_t count) {
    std::mt19937_64 generator(20261215);
    std::uniform_int_distribution<int32_t> source(0, sourceCount - 1);
    std::uniform_int_distribution<int32_t> target(0, targetCount - 1);
    std::vector<PairKey> pairs(static_cast<std::size_t>(count));
    for (PairKey& pair : pairs) {
        const int32_t s = source(generator);
        pair = makePairKey(s, target(generator));
    }
    return pairs;
}

// A comparison of the whole subjects rather than of one predicate pair.
PlannedComparison wholeSubjectComparison(AutoMeasure measure, const std::string& name) {
    PlannedComparison comparison;
    comparison.measure = measure;
    comparison.sourcePredicate = -1;
    comparison.targetPredicate = -1;
    comparison.sourceName = name;
    comparison.targetName = name;
    return comparison;
}

}  // namespace

CandidateComparisons compareCandidates(const SystemParameters& parameters,
                                       const AutoSettings& settings, const std::string& stem,
                                       StageClock& clock, const std::vector<PairKey>* onlyPairs) {
    DataSource source(parameters.src);
    DataSource target(parameters.trg);
    buildTokenDictionary(parameters.src, parameters.trg);
    const Alignment alignment = alignProperties(source, target, parameters);

    std::vector<PlannedComparison> plan = planComparisons(
        alignment.entries, source.readPredicateProfiles(), target.readPredicateProfiles());
    if (plan.empty()) failData("", parameters.src, "no predicate aligns with the target's");
    if (!onlyPairs) writeAlignmentFile(stem + ".align", alignment);
    source.loadIdf();
    target.loadIdf();
    clock.lap("align");
    const int32_t threads = std::max(1, parameters.thread);
    // Term frequencies serve only the token-cosine and whole-record measures.
    const bool cosine = settings.allTextMeasures ||
                        std::any_of(plan.begin(), plan.end(), [](const PlannedComparison& c) {
                            return c.measure == AutoMeasure::tokenCosine;
                        });
    source.loadTermFrequencies = target.loadTermFrequencies = cosine;
    const std::vector<SPOEntry> sources = loadAllEntries(source, threads);
    const std::vector<SPOEntry> targets = loadAllEntries(target, threads);
    const std::vector<std::string> texts = tokenTexts();
    clock.lap("load");

    // Blocking keys come from every aligned text predicate pair and every compared one.
    std::vector<int32_t> sourcePredicates;
    std::vector<int32_t> targetPredicates;
    for (const AlignmentEntry& entry : alignment.entries) {
        if (entry.kind != valueKindTokens) continue;
        sourcePredicates.push_back(entry.source);
        targetPredicates.push_back(entry.target);
    }
    for (const PlannedComparison& comparison : plan) {
        if (comparison.kind != valueKindTokens) continue;
        sourcePredicates.push_back(comparison.sourcePredicate);
        targetPredicates.push_back(comparison.targetPredicate);
    }
    std::vector<int32_t> sourceWhole;
    std::vector<int32_t> targetWhole;
    for (const PlannedComparison& comparison : plan) {
        if (comparison.kind != valueKindIri) continue;
        sourceWhole.push_back(comparison.sourcePredicate);
        targetWhole.push_back(comparison.targetPredicate);
    }
    for (auto* list : {&sourcePredicates, &targetPredicates}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    CandidateSummary blocking;
    std::vector<PairKey> candidates;
    if (onlyPairs) {
        for (PairKey pair : *onlyPairs) {
            // Pairs outside the repositories cannot be compared: left out.
            if (pairSource(pair) >= 0 && pairSource(pair) < source.subjectCount &&
                pairTarget(pair) >= 0 && pairTarget(pair) < target.subjectCount) {
                candidates.push_back(pair);
            }
        }
    } else {
        const std::vector<std::vector<uint64_t>> sourceKeys =
            forEachEntry(sources, threads, [&](const SPOEntry& entry) {
                return blockingKeys(entry, sourcePredicates, sourceWhole, texts);
            });
        const std::vector<std::vector<uint64_t>> targetKeys =
            forEachEntry(targets, threads, [&](const SPOEntry& entry) {
                return blockingKeys(entry, targetPredicates, targetWhole, texts);
            });
        clock.lap("keys");
        CandidateSettings candidateSettings;
        candidateSettings.perSource = settings.candidates;
        candidateSettings.threads = threads;
        candidates = generateCandidates(sourceKeys, targetKeys, candidateSettings, &blocking);
        writeBlockFile(stem + ".block", candidates);
    }
    clock.lap("candidates");

    // Codes (model numbers and the like) over the same predicates, when both sides have them.
    const std::vector<std::vector<uint64_t>> sourceCodes = forEachEntry(
        sources, threads,
        [&](const SPOEntry& entry) { return codeKeys(entry, sourcePredicates, texts); });
    const std::vector<std::vector<uint64_t>> targetCodes = forEachEntry(
        targets, threads,
        [&](const SPOEntry& entry) { return codeKeys(entry, targetPredicates, texts); });
    HashMap<uint64_t, int32_t> targetCodeCounts;
    std::size_t sourcesWithCodes = 0;
    for (const std::vector<uint64_t>& codes : sourceCodes) sourcesWithCodes += codes.empty() ? 0 : 1;
    std::size_t targetsWithCodes = 0;
    for (const std::vector<uint64_t>& codes : targetCodes) {
        targetsWithCodes += codes.empty() ? 0 : 1;
        for (uint64_t code : codes) ++targetCodeCounts[code];
    }
    if (sourcesWithCodes * 5 >= sources.size() && targetsWithCodes * 5 >= targets.size()) {
        plan.push_back(wholeSubjectComparison(AutoMeasure::sharedCode, "(codes in the text)"));
    }
    for (PlannedComparison& comparison : plan) {
        if (comparison.measure == AutoMeasure::name &&
            codeLike(sources, comparison.sourcePredicate) &&
            codeLike(targets, comparison.targetPredicate)) {
            comparison.measure = AutoMeasure::code;
        }
    }
    if (settings.allTextMeasures) {
        const std::size_t planned = plan.size();
        for (std::size_t c = 0; c < planned; ++c) {
            if (plan[c].kind != valueKindTokens) continue;
            for (AutoMeasure measure :
                 {AutoMeasure::tokenCosine, AutoMeasure::name, AutoMeasure::code}) {
                // Long texts stay with tokens: character measures on them cost much and say
                // little.
                if (measure == plan[c].measure ||
                    (plan[c].measure == AutoMeasure::tokenCosine && measure != AutoMeasure::code)) {
                    continue;
                }
                PlannedComparison variant = plan[c];
                variant.measure = measure;
                plan.push_back(variant);
            }
        }
        plan.push_back(wholeSubjectComparison(AutoMeasure::wholeRecord, "(all tokens)"));
    }
    clock.lap("codes");
    // Names, codes, amounts and value sets are read once per subject, not once per pair.
    std::vector<std::pair<AutoMeasure, int32_t>> sourceTables;
    std::vector<std::pair<AutoMeasure, int32_t>> targetTables;
    for (PlannedComparison& comparison : plan) {
        if (!preparable(comparison.measure)) continue;
        comparison.preparedTable = static_cast<int32_t>(sourceTables.size());
        sourceTables.emplace_back(comparison.measure, comparison.sourcePredicate);
        targetTables.emplace_back(comparison.measure, comparison.targetPredicate);
    }
    const PreparedValues sourcePrepared =
        prepareValues({&sources, &sourceCodes, &texts}, sourceTables, threads);
    const PreparedValues targetPrepared =
        prepareValues({&targets, &targetCodes, &texts}, targetTables, threads);
    clock.lap("prepare");
    const MeasureContext context{&source,      &target,           &texts,
                                 &sourceCodes, &targetCodes,      &targetCodeCounts,
                                 &sourcePrepared, &targetPrepared};
    std::vector<float> candidateValues;
    const LevelMatrix candidateLevels =
        levelsOf(candidates, plan, context, sources, targets, threads, &candidateValues);
    clock.lap("compare");
    const LevelMatrix randomLevels =
        onlyPairs
            ? LevelMatrix{}
            : levelsOf(randomPairs(source.subjectCount, target.subjectCount, settings.randomPairs),
                       plan, context, sources, targets, threads);

    CandidateComparisons out;
    out.plan = std::move(plan);
    out.candidates = candidates;
    out.values = std::move(candidateValues);
    out.levels = candidateLevels;
    out.randomLevels = randomLevels;
    out.blocking = blocking;
    out.sourceCount = source.subjectCount;
    out.targetCount = target.subjectCount;
    return out;
}

}  // namespace lodmatch
