#include "unsupervised/auto_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "alignment/alignment_file.h"
#include "alignment/property_alignment.h"
#include "base/failure.h"
#include "base/output_file.h"
#include "base/run_log.h"
#include "base/worker_threads.h"
#include "blocking/block_file.h"
#include "filtering/result_file.h"
#include "matching/score_file.h"
#include "repository/data_source.h"
#include "repository/token_dictionary.h"
#include "unsupervised/candidate_generation.h"
#include "unsupervised/comparison_plan.h"
#include "unsupervised/fellegi_sunter.h"

namespace lodmatch {
namespace {

// Opens a repository for the auto job: text predicates with their tokens, every other
// predicate as texts (numbers are parsed by the measures, in double precision).
std::vector<SPOEntry> loadAllEntries(DataSource& repository) {
    PredicateKindMap kinds;
    for (const PredicateProfile& profile : repository.readPredicateProfiles()) {
        kinds[profile.id] = profile.kind == valueKindTokens ? valueKindTokens : valueKindIri;
    }
    repository.openSubjects(kinds);
    std::vector<SPOEntry> entries(static_cast<std::size_t>(repository.subjectCount));
    for (int32_t i = 0; i < repository.subjectCount; ++i) {
        entries[static_cast<std::size_t>(i)] = repository.getEntry(i);
    }
    return entries;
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

// Wall-clock seconds per stage, for the model file: where a run's time went.
class StageClock {
  public:
    void lap(const std::string& stage) {
        const auto now = std::chrono::steady_clock::now();
        seconds_[stage] += std::chrono::duration<double>(now - last_).count();
        if (std::find(order_.begin(), order_.end(), stage) == order_.end()) order_.push_back(stage);
        last_ = now;
    }
    std::string text() {
        lap("fit and links");
        std::string out;
        char figure[32];
        for (const std::string& stage : order_) {
            std::snprintf(figure, sizeof(figure), "%.2f", seconds_[stage]);
            out += "\t" + stage + " " + figure;
        }
        return out;
    }

  private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::map<std::string, double> seconds_;
    std::vector<std::string> order_;
};

// The odds that each candidate is a match when a subject held to one link can have at most
// one. A subject has a match with probability pi (the matches EM expects over the subjects of
// its side, at most 0.999), spread over its candidates; a candidate competes with the other
// candidates of its subject and with "no match":
//   p(i) = o_i / (1 + sum over the subject's candidates of o_j),  o = lambda / (1 - pi) x 2^w.
// Among several look-alikes none is sure, and a lone strong candidate stays sure. The odds
// returned are p / (1 - p), the smaller of the two sides' where both are held to one link.
std::vector<double> exclusiveOdds(const std::vector<PairKey>& candidates,
                                  const std::vector<double>& weights, double lambda,
                                  int32_t sourceCount, int32_t targetCount,
                                  Cardinality cardinality) {
    const double matches = lambda * static_cast<double>(candidates.size());
    const auto matchedShare = [&](int32_t subjects) {
        return std::min(0.999, matches / std::max(1.0, static_cast<double>(subjects)));
    };
    const bool sourceOnce =
        cardinality == Cardinality::oneToOne || cardinality == Cardinality::manyToOne;
    const bool targetOnce =
        cardinality == Cardinality::oneToOne || cardinality == Cardinality::oneToMany;
    const double independentPrior = lambda / (1.0 - lambda);
    const double sourcePrior = lambda / (1.0 - matchedShare(sourceCount));
    const double targetPrior = lambda / (1.0 - matchedShare(targetCount));
    std::vector<double> factors(candidates.size());
    HashMap<int32_t, double> sourceTotals;
    HashMap<int32_t, double> targetTotals;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        factors[i] = std::exp2(std::clamp(weights[i], -1000.0, 1000.0));
        sourceTotals[pairSource(candidates[i])] += sourcePrior * factors[i];
        targetTotals[pairTarget(candidates[i])] += targetPrior * factors[i];
    }
    std::vector<double> exclusive(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double independent = independentPrior * factors[i];
        double p = independent / (1.0 + independent);
        if (sourceOnce) {
            p = std::min(
                1.0, sourcePrior * factors[i] / (1.0 + sourceTotals[pairSource(candidates[i])]));
        }
        if (targetOnce) {
            p = std::min(sourceOnce ? p : 1.0, targetPrior * factors[i] /
                                                   (1.0 + targetTotals[pairTarget(candidates[i])]));
        }
        exclusive[i] = p >= 1.0 ? 1e300 : p / (1.0 - p);
    }
    return exclusive;
}

void writePlainScores(const std::string& path, const std::vector<PairKey>& pairs,
                      const std::vector<float>& probabilities) {
    OutputFile file(path);
    const auto count = static_cast<int64_t>(pairs.size());
    file.write(&count, sizeof(count));
    std::vector<ScoreEntry> chunk;
    chunk.reserve(4096);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        chunk.push_back({pairSource(pairs[i]), pairTarget(pairs[i]), probabilities[i]});
        if (chunk.size() == chunk.capacity() || i + 1 == pairs.size()) {
            file.write(chunk.data(), chunk.size() * sizeof(ScoreEntry));
            chunk.clear();
        }
    }
    file.commit();
}

std::string modelText(const std::vector<PlannedComparison>& plan, const FellegiSunterModel& model,
                      const AutoSettings& settings, const CandidateSummary& blocking,
                      std::size_t candidates, std::size_t links) {
    std::ostringstream out;
    char number[64];
    out << "# lodmatch auto model: Fellegi-Sunter weights fitted without labels\n";
    out << "threshold\t" << settings.threshold << "\n";
    out << "cardinality\t" << cardinalityText(settings.cardinality) << "\n";
    std::snprintf(number, sizeof(number), "%.6g", model.lambda);
    out << "lambda\t" << number << "\t(share of matches among the candidates)\n";
    out << "iterations\t" << model.iterations << "\n";
    out << "candidates\t" << candidates << "\t(per source " << settings.candidates
        << ", per target " << blocking.perTarget << "; keys shared " << blocking.keys << ", purged "
        << blocking.purgedKeys << ")\n";
    out << "links\t" << links << "\n";
    for (std::size_t c = 0; c < plan.size(); ++c) {
        out << "\ncomparison\t" << c << "\t" << measureName(plan[c].measure) << "\t"
            << plan[c].sourceName << "\t" << plan[c].targetName << "\n";
        out << "level\tfrom\tm\tu\tweight (log2 m/u, made non-increasing)\n";
        const std::vector<float>& bounds = levelBounds(plan[c].measure);
        for (std::size_t l = 0; l < model.m[c].size(); ++l) {
            std::snprintf(
                number, sizeof(number), "%zu\t%s\t%.6f\t%.6f\t%+.3f", l,
                l < bounds.size() ? std::to_string(bounds[l]).substr(0, 6).c_str() : "else",
                model.m[c][l], model.u[c][l], model.weights[c][l]);
            out << number << "\n";
        }
    }
    return out.str();
}

}  // namespace

AutoSettings readAutoSettings(const OptionMap& options) {
    AutoSettings settings;
    readUnitIntervalOption(options, "threshold", settings.threshold);
    if (auto found = options.find("cardinality"); found != options.end()) {
        const std::optional<Cardinality> cardinality = parseCardinality(found->second);
        if (!cardinality) failUsage("cardinality", found->second, "must be 1:1, 1:n, n:1 or n:m");
        settings.cardinality = *cardinality;
    }
    if (auto found = options.find("candidates"); found != options.end()) {
        char* end = nullptr;
        const long value = std::strtol(found->second.c_str(), &end, 10);
        if (found->second.empty() || *end != '\0' || value < 1 || value > 1000) {
            failUsage("candidates", found->second, "must be a whole number from 1 to 1000");
        }
        settings.candidates = static_cast<int32_t>(value);
    }
    return settings;
}

void runAuto(const OptionMap& options, SystemParameters parameters) {
    const AutoSettings settings = readAutoSettings(options);
    const std::string stem = parameters.output + parameters.name;
    const int64_t start = now();
    StageClock clock;

    DataSource source(parameters.src);
    DataSource target(parameters.trg);
    buildTokenDictionary(parameters.src, parameters.trg);
    const Alignment alignment = alignProperties(source, target, parameters);

    std::vector<PlannedComparison> plan = planComparisons(
        alignment.entries, source.readPredicateProfiles(), target.readPredicateProfiles());
    if (plan.empty()) failData("", parameters.src, "no predicate aligns with the target's");
    writeAlignmentFile(stem + ".align", alignment);
    source.loadIdf();
    target.loadIdf();
    clock.lap("align");
    const std::vector<SPOEntry> sources = loadAllEntries(source);
    const std::vector<SPOEntry> targets = loadAllEntries(target);
    const std::vector<std::string> texts = tokenTexts();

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
    std::vector<std::vector<uint64_t>> sourceKeys(sources.size());
    std::vector<std::vector<uint64_t>> targetKeys(targets.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        sourceKeys[i] = blockingKeys(sources[i], sourcePredicates, sourceWhole, texts);
    for (std::size_t i = 0; i < targets.size(); ++i)
        targetKeys[i] = blockingKeys(targets[i], targetPredicates, targetWhole, texts);
    CandidateSettings candidateSettings;
    candidateSettings.perSource = settings.candidates;
    CandidateSummary blocking;
    const std::vector<PairKey> candidates =
        generateCandidates(sourceKeys, targetKeys, candidateSettings, &blocking);
    writeBlockFile(stem + ".block", candidates);
    clock.lap("candidates");

    // Codes (model numbers and the like) over the same predicates, when both sides have them.
    std::vector<std::vector<uint64_t>> sourceCodes(sources.size());
    std::vector<std::vector<uint64_t>> targetCodes(targets.size());
    HashMap<uint64_t, int32_t> targetCodeCounts;
    std::size_t sourcesWithCodes = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        sourceCodes[i] = codeKeys(sources[i], sourcePredicates, texts);
        sourcesWithCodes += sourceCodes[i].empty() ? 0 : 1;
    }
    std::size_t targetsWithCodes = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        targetCodes[i] = codeKeys(targets[i], targetPredicates, texts);
        targetsWithCodes += targetCodes[i].empty() ? 0 : 1;
        for (uint64_t code : targetCodes[i]) ++targetCodeCounts[code];
    }
    if (sourcesWithCodes * 5 >= sources.size() && targetsWithCodes * 5 >= targets.size()) {
        PlannedComparison codes;
        codes.measure = AutoMeasure::sharedCode;
        codes.sourcePredicate = -1;
        codes.targetPredicate = -1;
        codes.sourceName = "(codes in the text)";
        codes.targetName = "(codes in the text)";
        plan.push_back(codes);
    }
    for (PlannedComparison& comparison : plan) {
        if (comparison.measure == AutoMeasure::name &&
            codeLike(sources, comparison.sourcePredicate) &&
            codeLike(targets, comparison.targetPredicate)) {
            comparison.measure = AutoMeasure::code;
        }
    }
    // Names are decoded once per subject, not once per pair.
    std::vector<NameTable> sourceNames;
    std::vector<NameTable> targetNames;
    for (PlannedComparison& comparison : plan) {
        if (comparison.measure != AutoMeasure::name) continue;
        comparison.nameTable = static_cast<int32_t>(sourceNames.size());
        sourceNames.push_back(prepareNames(sources, comparison.sourcePredicate, texts));
        targetNames.push_back(prepareNames(targets, comparison.targetPredicate, texts));
    }
    const MeasureContext context{&source,      &target,           &texts,       &sourceCodes,
                                 &targetCodes, &targetCodeCounts, &sourceNames, &targetNames};
    const int32_t threads = std::max(1, parameters.thread);
    std::vector<float> candidateValues;
    const LevelMatrix candidateLevels =
        levelsOf(candidates, plan, context, sources, targets, threads, &candidateValues);
    clock.lap("compare");
    const LevelMatrix randomLevels =
        levelsOf(randomPairs(source.subjectCount, target.subjectCount, settings.randomPairs), plan,
                 context, sources, targets, threads);
    std::vector<int32_t> levelCounts;
    for (const PlannedComparison& comparison : plan)
        levelCounts.push_back(levelCount(comparison.measure));
    const double expectedMatches = std::min(source.subjectCount, target.subjectCount);
    FellegiSunterModel model = initialModel(
        levelCounts, randomLevels,
        candidates.empty() ? 0.01 : expectedMatches / static_cast<double>(candidates.size()));
    if (!candidates.empty()) {
        // Held to one link a side, the data cannot hold more matches than its smaller side;
        // otherwise a subject may have several partners, and twice that is allowed.
        const double limitFactor = settings.cardinality == Cardinality::oneToOne ? 1.0 : 2.0;
        model.lambdaLimit = limitFactor * expectedMatches / static_cast<double>(candidates.size());
    }
    clock.lap("compare");
    fitMatchProbabilities(model, candidateLevels);
    monotoneWeights(model);

    std::vector<double> weights(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        weights[i] = matchWeight(model, candidateLevels.row(i));
    const std::vector<double> odds =
        exclusiveOdds(candidates, weights, model.lambda, source.subjectCount, target.subjectCount,
                      settings.cardinality);
    std::vector<float> probabilities(candidates.size());
    std::vector<RankedPair> scored(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        probabilities[i] = static_cast<float>(odds[i] / (1.0 + odds[i]));
        // Pairs of one level pattern share a probability; their summed similarity orders them.
        float similarity = 0;
        for (std::size_t c = 0; c < plan.size(); ++c)
            similarity += std::max(candidateValues[i * plan.size() + c], 0.0f);
        scored[i] = {candidates[i], probabilities[i], similarity};
    }
    writePlainScores(stem + ".score", candidates, probabilities);
    const std::vector<ScoredPair> links =
        selectLinks(std::move(scored), settings.threshold, settings.cardinality);
    writeResultFile(stem + ".result", links);
    OutputFile modelFile(stem + ".model");
    const std::string text =
        modelText(plan, model, settings, blocking, candidates.size(), links.size()) + "\nseconds" +
        clock.text() + "\n";
    modelFile.write(text.data(), text.size());
    modelFile.commit();

    writeConsoleAndLog("Auto," + parameters.name + "," + std::to_string(now() - start) + "," +
                       std::to_string(candidates.size()) + "," + std::to_string(links.size()));
    clearTokenDictionary();
}

}  // namespace lodmatch
