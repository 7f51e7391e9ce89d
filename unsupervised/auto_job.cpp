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
#include "unsupervised/competing_refit.h"
#include "unsupervised/exclusive_links.h"
#include "unsupervised/fellegi_sunter.h"
#include "unsupervised/shape_models.h"
#include "unsupervised/stage_clock.h"

namespace lodmatch {
namespace {

// The weights of model `model` for comparison c, as one line of signed figures.
std::string weightLine(const FellegiSunterModel& model, std::size_t c) {
    std::string line;
    char number[32];
    for (double weight : model.weights[c]) {
        std::snprintf(number, sizeof(number), "%s%+.3f", line.empty() ? "" : " ", weight);
        line += number;
    }
    return line;
}

std::string modelText(const std::vector<PlannedComparison>& plan, const ShapeModels& models,
                      const AutoSettings& settings, const CandidateSummary& blocking,
                      std::size_t candidates, std::size_t links) {
    const FellegiSunterModel& model = models.pooled;
    std::ostringstream out;
    char number[64];
    out << "# lodmatch auto model: Fellegi-Sunter weights fitted without labels\n";
    out << "threshold\t" << settings.threshold << "\n";
    out << "cardinality\t" << cardinalityText(settings.cardinality) << "\n";
    std::snprintf(number, sizeof(number), "%.6g", model.lambda);
    out << "lambda\t" << number << "\t(share of matches among the candidates)\n";
    out << "iterations\t" << model.iterations;
    if (model.competingRounds > 0)
        out << "\t(then " << model.competingRounds << " with matches competing)";
    out << "\n";
    out << "candidates\t" << candidates << "\t(per source " << settings.candidates
        << ", per target " << blocking.perTarget << "; keys shared " << blocking.keys << ", purged "
        << blocking.purgedKeys << ", block pairs " << blocking.blockPairs << ")\n";
    if (!settings.ontologies.empty()) {
        out << "disjoint\t" << blocking.disjointPairs
            << "\t(candidates left out: their classes are declared disjoint)\n";
    }
    out << "links\t" << links << "\n";
    out << "shapes\t" << models.shapes.size()
        << "\t(sources of these shapes have models of their own, listed last)\n";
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
    for (std::size_t k = 0; k < models.shapes.size(); ++k) {
        const ShapeModel& shape = models.shapes[k];
        std::snprintf(number, sizeof(number), "%.6g", shape.model.lambda);
        out << "\nshape\t" << k << "\tcandidates\t" << shape.candidates << "\tlambda\t" << number
            << "\tcomparisons";
        for (int32_t c : shape.comparisons) out << " " << c;
        out << "\n";
        for (int32_t c : shape.comparisons) {
            out << "comparison\t" << c << "\tweights\t"
                << weightLine(shape.model, static_cast<std::size_t>(c)) << "\n";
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
    if (const auto found = options.find("ontology"); found != options.end()) {
        settings.ontologies = splitTokens(found->second, ",");
        if (settings.ontologies.empty())
            failUsage("ontology", found->second, "must name one or more RDF files");
    }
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
    clock.lap("compare");
    // Held to one link a side, the data cannot hold more matches than its smaller side;
    // otherwise a subject may have several partners, and twice that is allowed. Subjects
    // typed with classes may differ in kind and so in shape; the rows of a table are all one
    // kind, and an empty cell is a missing value, not another shape.
    ShapeModels models = fitShapeModels(levelCounts, candidates, candidateLevels, randomLevels,
                                        compared.sourceCount, compared.targetCount,
                                        settings.cardinality == Cardinality::oneToOne ? 1.0 : 2.0,
                                        comparesClasses(plan), std::max(1, parameters.thread));
    // With one model for every candidate, its matches compete as the links will; models per
    // shape weigh each candidate by its own, and are left as EM fitted them.
    if (models.shapes.empty()) {
        refitUnderCompetition(models.pooled, candidates, candidateLevels, compared.sourceCount,
                              compared.targetCount, settings.cardinality,
                              std::max(1, parameters.thread));
    }
    const FellegiSunterModel& model = models.pooled;
    const std::vector<double> weights =
        shapeWeights(models, candidateLevels, std::max(1, parameters.thread));
    CompetingCandidates competing;
    competing.pairs = &candidates;
    competing.weights = &weights;
    competing.lambda = model.lambda;
    competing.sourceCount = compared.sourceCount;
    competing.targetCount = compared.targetCount;
    competing.cardinality = settings.cardinality;
    competing.threads = std::max(1, parameters.thread);
    // Pairs of one level pattern share a probability; their summed similarity orders them.
    std::vector<float> probabilities;
    const std::vector<ScoredPair> links =
        exclusiveLinks(competing, probabilities, compared.similarities, settings.threshold);
    writePlainScores(stem + ".score", candidates, probabilities);
    writeResultFile(stem + ".result", links);
    OutputFile modelFile(stem + ".model");
    const std::string text =
        modelText(plan, models, settings, blocking, candidates.size(), links.size()) + "\nseconds" +
        clock.text() + "\n";
    modelFile.write(text.data(), text.size());
    modelFile.commit();

    writeConsoleAndLog("Auto," + parameters.name + "," + std::to_string(now() - start) + "," +
                       std::to_string(candidates.size()) + "," + std::to_string(links.size()));
    clearTokenDictionary();
}

}  // namespace lodmatch
