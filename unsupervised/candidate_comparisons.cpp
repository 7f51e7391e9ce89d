#include "unsupervised/candidate_comparisons.h"

#include <algorithm>
#include <future>
#include <random>
#include <span>
#include <tuple>

#include "alignment/alignment_file.h"
#include "alignment/property_alignment.h"
#include "base/failure.h"
#include "base/worker_threads.h"
#include "blocking/block_file.h"
#include "repository/token_dictionary.h"
#include "repository/token_numbering.h"
#include "unsupervised/disjoint_classes.h"
#include "unsupervised/pair_tiles.h"
#include "unsupervised/prepared_values.h"
#include "unsupervised/side_reading.h"

namespace lodmatch {
namespace {

// Agreement levels of the given pairs, computed on `threads` threads.
LevelMatrix levelsOf(std::span<const PairKey> pairs, const std::vector<PlannedComparison>& plan,
                     const MeasureContext& context, const std::vector<SPOEntry>& sources,
                     const std::vector<SPOEntry>& targets, int32_t threads,
                     std::vector<float>* values = nullptr,
                     std::vector<float>* similarities = nullptr) {
    static const SPOEntry none;
    LevelMatrix matrix;
    matrix.comparisons = static_cast<int32_t>(plan.size());
    matrix.levels.assign(pairs.size() * plan.size(), missingLevel);
    if (values) values->assign(pairs.size() * plan.size(), -1.0f);
    if (similarities) similarities->assign(pairs.size(), 0.0f);
    std::vector<const std::vector<float>*> bounds;
    for (const PlannedComparison& comparison : plan)
        bounds.push_back(&levelBounds(comparison.measure));
    const std::vector<uint32_t> order = tiledOrder(pairs);
    const auto pairAt = [&](std::size_t k) -> std::size_t { return order.empty() ? k : order[k]; };
    // Pairs differ in cost (long values, many tokens): taken in pieces as threads come free,
    // so no thread is left comparing alone at the end.
    constexpr std::size_t piecesPerThread = 16;
    const auto piece = std::max<std::size_t>(
        4096, pairs.size() / (static_cast<std::size_t>(std::max(threads, 1)) * piecesPerThread));
    runInPieces(pairs.size(), threads, piece, [&](std::size_t begin, std::size_t end, int32_t) {
        // Within a tile, sources still come in no order: their records are fetched a few
        // pairs ahead.
        constexpr std::size_t ahead = 8;
        const PreparedValues* prepared = context.sourcePrepared;
        for (std::size_t k = begin; k < end; ++k) {
            if (prepared && k + 2 * ahead < end) {
                prefetchRecordAddress(
                    *prepared, static_cast<std::size_t>(pairSource(pairs[pairAt(k + 2 * ahead)])));
            }
            if (prepared && k + ahead < end) {
                prefetchRecord(*prepared,
                               static_cast<std::size_t>(pairSource(pairs[pairAt(k + ahead)])));
            }
            const std::size_t i = pairAt(k);
            const int32_t sourceId = pairSource(pairs[i]);
            const int32_t targetId = pairTarget(pairs[i]);
            // Entries are kept only when a measure reads them.
            const SPOEntry& source =
                sources.empty() ? none : sources[static_cast<std::size_t>(sourceId)];
            const SPOEntry& target =
                targets.empty() ? none : targets[static_cast<std::size_t>(targetId)];
            for (std::size_t c = 0; c < plan.size(); ++c) {
                const float value =
                    evaluatePlanned(plan[c], context, sourceId, source, targetId, target);
                matrix.levels[i * plan.size() + c] = levelAmong(*bounds[c], value);
                if (values) (*values)[i * plan.size() + c] = value;
                if (similarities) (*similarities)[i] += std::max(value, 0.0f);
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

// What to read of each side, and the prepared tables (measure, source and target predicate)
// in the order both sides' records hold them.
struct SideRequests {
    SideRequest source;
    SideRequest target;
    std::vector<std::tuple<AutoMeasure, int32_t, int32_t>> tables;
};

SideRequests requestsFor(const Alignment& alignment, const std::vector<PlannedComparison>& plan,
                         const AutoSettings& settings) {
    SideRequests requests;
    // Blocking keys come from every aligned text predicate pair and every compared one.
    std::vector<int32_t>& sourcePredicates = requests.source.keyPredicates;
    std::vector<int32_t>& targetPredicates = requests.target.keyPredicates;
    for (const AlignmentEntry& entry : alignment.entries) {
        if (entry.kind != valueKindTokens) continue;
        sourcePredicates.push_back(entry.source);
        targetPredicates.push_back(entry.target);
    }
    for (const PlannedComparison& comparison : plan) {
        if (comparison.kind == valueKindTokens) {
            sourcePredicates.push_back(comparison.sourcePredicate);
            targetPredicates.push_back(comparison.targetPredicate);
            if (comparison.measure != AutoMeasure::tokenCosine) {
                requests.source.shortTextPredicates.push_back(comparison.sourcePredicate);
                requests.target.shortTextPredicates.push_back(comparison.targetPredicate);
            }
        }
        if (comparison.kind == valueKindIri) {
            requests.source.wholePredicates.push_back(comparison.sourcePredicate);
            requests.target.wholePredicates.push_back(comparison.targetPredicate);
        }
    }
    for (auto* list : {&sourcePredicates, &targetPredicates}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }

    // The values every comparison may come to read, prepared in the same pass: a name may turn
    // out to hold codes, learning adds the other text measures, and shared codes count only
    // when both sides have them.
    const auto add = [&](AutoMeasure measure, int32_t p, int32_t q) {
        const auto key = std::make_tuple(measure, p, q);
        if (std::find(requests.tables.begin(), requests.tables.end(), key) != requests.tables.end())
            return;
        requests.tables.push_back(key);
        requests.source.tables.emplace_back(measure, p);
        requests.target.tables.emplace_back(measure, q);
    };
    for (const PlannedComparison& comparison : plan) {
        const int32_t p = comparison.sourcePredicate;
        const int32_t q = comparison.targetPredicate;
        if (preparable(comparison.measure)) add(comparison.measure, p, q);
        if (comparison.measure == AutoMeasure::name) {
            add(AutoMeasure::code, p, q);
            requests.source.digitPredicates.push_back(p);
            requests.target.digitPredicates.push_back(q);
        }
        if (settings.allTextMeasures && comparison.kind == valueKindTokens) {
            add(AutoMeasure::name, p, q);
            add(AutoMeasure::code, p, q);
        }
    }
    add(AutoMeasure::sharedCode, -1, -1);
    return requests;
}

// Completes the plan once both sides are read: the shared-code comparison when both sides
// have codes, names that mostly hold digits compared as codes, learning's variants, and each
// comparison's prepared table. Returns the number of comparisons before learning's variants.
std::size_t completePlan(std::vector<PlannedComparison>& plan,
                         const std::vector<std::tuple<AutoMeasure, int32_t, int32_t>>& tables,
                         const SideReading& sources, const SideReading& targets,
                         std::size_t sourceCount, std::size_t targetCount,
                         const AutoSettings& settings) {
    // Codes (model numbers and the like) over the same predicates, when both sides have them.
    if (sources.subjectsWithCodes * 5 >= sourceCount &&
        targets.subjectsWithCodes * 5 >= targetCount) {
        plan.push_back(wholeSubjectComparison(AutoMeasure::sharedCode, "(codes in the text)"));
    }
    std::size_t named = 0;
    for (PlannedComparison& comparison : plan) {
        if (comparison.measure != AutoMeasure::name) continue;
        if (sources.digits[named].codeLike() && targets.digits[named].codeLike())
            comparison.measure = AutoMeasure::code;
        ++named;
    }
    const std::size_t planned = plan.size();
    if (settings.allTextMeasures) {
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
    // A comparison whose values were not prepared (a variant of the shared-code comparison,
    // which has no predicate) reads the kept entries instead.
    for (PlannedComparison& comparison : plan) {
        const auto found = std::find(tables.begin(), tables.end(),
                                     std::make_tuple(comparison.measure, comparison.sourcePredicate,
                                                     comparison.targetPredicate));
        comparison.preparedTable =
            found == tables.end() ? -1 : static_cast<int32_t>(found - tables.begin());
    }
    return planned;
}

}  // namespace

CandidateComparisons compareCandidates(const SystemParameters& parameters,
                                       const AutoSettings& settings, const std::string& stem,
                                       StageClock& clock, const std::vector<PairKey>* onlyPairs) {
    // The ontology first: a file that cannot be read fails the run before the long stages.
    const DisjointClasses ontology = onlyPairs || settings.ontologies.empty()
                                         ? DisjointClasses{}
                                         : readDisjointClasses(settings.ontologies);
    DataSource source(parameters.src);
    DataSource target(parameters.trg);
    // Token ids beside the value lists and records, as align and match read them.
    const std::shared_ptr<const TokenNumbering> numbering =
        numberTokensForJob(parameters.src, parameters.trg, parameters.thread, true);
    if (numbering) {
        source.numberValueListsBy(&numbering->sides[0]);
        target.numberValueListsBy(&numbering->sides[1]);
    }
    const RepositoryTokens& sourceTokens = jobTokens(numbering, 0);
    const RepositoryTokens& targetTokens = jobTokens(numbering, 1);
    const Alignment alignment = alignProperties(source, target, parameters);

    std::vector<PlannedComparison> plan = planComparisons(
        alignment.entries, source.readPredicateProfiles(), target.readPredicateProfiles());
    if (plan.empty()) failData("", parameters.src, "no predicate aligns with the target's");
    // Under several ranks, rank 0 alone writes the files.
    const RankExchange& ranks = settings.ranks;
    if (!onlyPairs && ranks.first()) writeAlignmentFile(stem + ".align", alignment);
    const int32_t threads = std::max(1, parameters.thread);
    // The token texts come from the idf files alone (with a numbering), so they are read while
    // the idf tables are loaded; without one, from the dictionary, which the loading may build.
    std::vector<std::string> texts;
    const auto readTexts = [&] {
        texts = numbering ? numberedTokenTexts(*numbering, parameters.src, parameters.trg)
                          : tokenTexts();
    };
    // Whole entries and the idf tables serve only the token cosine and the other text measures;
    // the subjects' term frequencies only the latter (the token cosine counts a value's own
    // tokens). Without a numbering the idf tables are loaded all the same: loading them is what
    // may build the dictionary the token texts then come from.
    const bool cosine =
        settings.allTextMeasures ||
        std::any_of(plan.begin(), plan.end(), [](const PlannedComparison& c) {
            return c.measure == AutoMeasure::tokenCosine || c.measure == AutoMeasure::shortTexts;
        });
    const bool idfTables = cosine || !numbering;
    const bool textsAside = numbering && threads > 1;
    runOnThreads(textsAside ? 2 : 1, [&](int32_t index) {
        if (index == 1) return readTexts();
        if (!idfTables) return;
        source.loadIdf(&sourceTokens.ids);
        target.loadIdf(&targetTokens.ids);
    });
    if (!textsAside) readTexts();
    clock.lap("align");

    SideRequests requests = requestsFor(alignment, plan, settings);
    SideRequest& sourceRequest = requests.source;
    SideRequest& targetRequest = requests.target;

    source.loadTermFrequencies = target.loadTermFrequencies = settings.allTextMeasures;
    sourceRequest.keepEntries = targetRequest.keepEntries = cosine;
    sourceRequest.blockingKeys = targetRequest.blockingKeys = !onlyPairs;
    if (!onlyPairs) sourceRequest.ranks = targetRequest.ranks = ranks;
    targetRequest.countCodes = true;
    if (!ontology.empty()) sourceRequest.ontology = targetRequest.ontology = &ontology;
    sourceRequest.tokenIds = &sourceTokens;
    targetRequest.tokenIds = &targetTokens;
    const TokenKeyTable tokenKeys(texts, threads);
    SideReading sources = readSide(source, sourceRequest, tokenKeys, threads);
    SideReading targets = readSide(target, targetRequest, tokenKeys, threads);
    clock.lap("load");

    CandidateSummary blocking;
    std::vector<PairKey> candidates;
    std::future<void> blockWriting;
    if (onlyPairs) {
        for (PairKey pair : *onlyPairs) {
            // Pairs outside the repositories cannot be compared: left out.
            if (pairSource(pair) >= 0 && pairSource(pair) < source.subjectCount &&
                pairTarget(pair) >= 0 && pairTarget(pair) < target.subjectCount) {
                candidates.push_back(pair);
            }
        }
    } else {
        CandidateSettings candidateSettings;
        candidateSettings.perSource = settings.candidates;
        candidateSettings.threads = threads;
        candidateSettings.ranks = ranks;
        candidates = generateCandidates(std::move(sources.keys), std::move(targets.keys),
                                        candidateSettings, &blocking);
        blocking.disjointPairs = static_cast<int64_t>(
            removeDisjointPairs(candidates, ontology, sources.classes, targets.classes));
        // Written while the candidates are compared, which only read them.
        if (ranks.first()) {
            blockWriting = std::async(std::launch::async,
                                      [&] { writeBlockFile(stem + ".block", candidates); });
        }
    }
    clock.lap("candidates");

    const std::size_t unsupervised = completePlan(
        plan, requests.tables, sources, targets, static_cast<std::size_t>(source.subjectCount),
        static_cast<std::size_t>(target.subjectCount), settings);
    const MeasureContext context{&source,           &target,          &texts, &targets.codeCounts,
                                 &sources.prepared, &targets.prepared};
    // Each rank compares its share of the candidates; rank 0 gathers them all.
    const IdRange share = ranks.share(static_cast<int64_t>(candidates.size()));
    std::vector<float> candidateValues;
    std::vector<float> similarities;
    LevelMatrix candidateLevels = levelsOf(
        std::span<const PairKey>(candidates)
            .subspan(static_cast<std::size_t>(share.begin), static_cast<std::size_t>(share.size())),
        plan, context, sources.entries, targets.entries, threads,
        settings.valuesPerComparison ? &candidateValues : nullptr,
        settings.valuesPerComparison ? nullptr : &similarities);
    candidateLevels.levels = joinOverRanks(ranks, std::move(candidateLevels.levels), false);
    candidateValues = joinOverRanks(ranks, std::move(candidateValues), false);
    similarities = joinOverRanks(ranks, std::move(similarities), false);
    if (blockWriting.valid()) blockWriting.get();
    clock.lap("compare");
    LevelMatrix randomLevels =
        onlyPairs || !ranks.first()
            ? LevelMatrix{}
            : levelsOf(randomPairs(source.subjectCount, target.subjectCount, settings.randomPairs),
                       plan, context, sources.entries, targets.entries, threads);

    CandidateComparisons out;
    out.plan = std::move(plan);
    out.unsupervisedComparisons = static_cast<int32_t>(unsupervised);
    out.candidates = std::move(candidates);
    out.values = std::move(candidateValues);
    out.similarities = std::move(similarities);
    out.levels = std::move(candidateLevels);
    out.randomLevels = std::move(randomLevels);
    out.blocking = blocking;
    out.sourceCount = source.subjectCount;
    out.targetCount = target.subjectCount;
    return out;
}

}  // namespace lodmatch
