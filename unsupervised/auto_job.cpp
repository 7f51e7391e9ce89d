#include "unsupervised/auto_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "base/failure.h"
#include "base/output_file.h"
#include "base/run_log.h"
#include "filtering/result_file.h"
#include "matching/score_file.h"
#include "repository/token_dictionary.h"
#include "unsupervised/candidate_comparisons.h"
#include "unsupervised/comparison_plan.h"
#include "unsupervised/fellegi_sunter.h"
#include "unsupervised/stage_clock.h"

namespace lodmatch {
namespace {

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
    // Totals by subject id (candidate ids lie within the repositories).
    int32_t sourceIds = 0;
    int32_t targetIds = 0;
    for (PairKey pair : candidates) {
        sourceIds = std::max(sourceIds, pairSource(pair) + 1);
        targetIds = std::max(targetIds, pairTarget(pair) + 1);
    }
    std::vector<double> sourceTotals(static_cast<std::size_t>(sourceIds), 0.0);
    std::vector<double> targetTotals(static_cast<std::size_t>(targetIds), 0.0);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        factors[i] = std::exp2(std::clamp(weights[i], -1000.0, 1000.0));
        sourceTotals[static_cast<std::size_t>(pairSource(candidates[i]))] +=
            sourcePrior * factors[i];
        targetTotals[static_cast<std::size_t>(pairTarget(candidates[i]))] +=
            targetPrior * factors[i];
    }
    std::vector<double> exclusive(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double independent = independentPrior * factors[i];
        double p = independent / (1.0 + independent);
        if (sourceOnce) {
            p = std::min(
                1.0, sourcePrior * factors[i] /
                         (1.0 + sourceTotals[static_cast<std::size_t>(pairSource(candidates[i]))]));
        }
        if (targetOnce) {
            p = std::min(
                sourceOnce ? p : 1.0,
                targetPrior * factors[i] /
                    (1.0 + targetTotals[static_cast<std::size_t>(pairTarget(candidates[i]))]));
        }
        exclusive[i] = p >= 1.0 ? 1e300 : p / (1.0 - p);
    }
    return exclusive;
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

AutoSettings readAutoSettings(const OptionMap& options) {
    AutoSettings settings;
    readUnitIntervalOption(options, "threshold", settings.threshold);
    readCardinalityOption(options, settings.cardinality);
    int64_t candidates = settings.candidates;
    readWholeNumberOption(options, "candidates", 1, 1000, candidates);
    settings.candidates = static_cast<int32_t>(candidates);
    return settings;
}

void runAuto(const OptionMap& options, SystemParameters parameters) {
    AutoSettings settings = readAutoSettings(options);
    settings.valuesPerComparison = false;
    const std::string stem = parameters.output + parameters.name;
    const int64_t start = now();
    StageClock clock;

    const CandidateComparisons compared = compareCandidates(parameters, settings, stem, clock);
    const std::vector<PlannedComparison>& plan = compared.plan;
    const std::vector<PairKey>& candidates = compared.candidates;
    const LevelMatrix& candidateLevels = compared.levels;
    const LevelMatrix& randomLevels = compared.randomLevels;
    const CandidateSummary& blocking = compared.blocking;
    std::vector<int32_t> levelCounts;
    for (const PlannedComparison& comparison : plan)
        levelCounts.push_back(levelCount(comparison.measure));
    const double expectedMatches = std::min(compared.sourceCount, compared.targetCount);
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
        exclusiveOdds(candidates, weights, model.lambda, compared.sourceCount, compared.targetCount,
                      settings.cardinality);
    std::vector<float> probabilities(candidates.size());
    std::vector<RankedPair> scored(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        probabilities[i] = static_cast<float>(odds[i] / (1.0 + odds[i]));
        // Pairs of one level pattern share a probability; their summed similarity orders them.
        scored[i] = {candidates[i], probabilities[i], compared.similarities[i]};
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
