#include "unsupervised/auto_fit.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "unsupervised/competing_refit.h"
#include "unsupervised/exclusive_links.h"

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

// Per candidate, the sum of its planned comparisons' values above 0, from the values kept per
// comparison.
std::vector<float> summedValues(const CandidateComparisons& compared) {
    const std::size_t columns = compared.plan.size();
    std::vector<float> sums(compared.candidates.size(), 0.0f);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        for (int32_t c = 0; c < compared.unsupervisedComparisons; ++c)
            sums[i] += std::max(compared.values[i * columns + static_cast<std::size_t>(c)], 0.0f);
    }
    return sums;
}

}  // namespace

std::string autoModelText(const CandidateComparisons& compared, const AutoSettings& settings,
                          const AutoFit& fit) {
    const std::vector<PlannedComparison>& plan = compared.plan;
    const ShapeModels& models = fit.models;
    const CandidateSummary& blocking = compared.blocking;
    const std::size_t candidates = compared.candidates.size();
    const std::size_t links = fit.links.size();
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
    out << "links\t" << links;
    if (!fit.oneToOneProbabilities.empty())
        out << "\t(" << fit.oneToOneLinks.size() << " held to one partner a side, as fitted)";
    out << "\n";
    out << "shapes\t" << models.shapes.size()
        << "\t(sources of these shapes have models of their own, listed last)\n";
    for (std::size_t c = 0; c < model.m.size(); ++c) {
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

AutoFit fitAutoLinks(const CandidateComparisons& compared, const AutoSettings& settings,
                     int32_t threads) {
    const std::vector<PairKey>& candidates = compared.candidates;
    std::vector<int32_t> levelCounts;
    for (int32_t c = 0; c < compared.unsupervisedComparisons; ++c)
        levelCounts.push_back(levelCount(compared.plan[static_cast<std::size_t>(c)].measure));
    AutoFit fit;
    // The model is fitted with each subject held to one partner, whatever the cardinality of
    // the links: a subject's best partner shows what a match looks like, while with several
    // partners allowed EM takes a product's variants and look-alikes for matches too. Held to
    // one, the data cannot hold more matches than its smaller side. Subjects typed with
    // classes may differ in kind and so in shape; the rows of a table are all one kind, and an
    // empty cell is a missing value, not another shape.
    fit.models = fitShapeModels(levelCounts, candidates, compared.levels, compared.randomLevels,
                                compared.sourceCount, compared.targetCount,
                                comparesClasses(compared.plan), threads);
    // With one model for every candidate, its matches compete one to one; models per shape
    // weigh each candidate by its own, and are left as EM fitted them.
    if (fit.models.shapes.empty()) {
        refitUnderCompetition(fit.models.pooled, candidates, compared.levels, compared.sourceCount,
                              compared.targetCount, Cardinality::oneToOne, threads);
    }
    fit.weights = shapeWeights(fit.models, compared.levels, threads);
    CompetingCandidates competing;
    competing.pairs = &candidates;
    competing.weights = &fit.weights;
    competing.lambda = fit.models.pooled.lambda;
    competing.sourceCount = compared.sourceCount;
    competing.targetCount = compared.targetCount;
    competing.cardinality = settings.cardinality;
    competing.threads = threads;
    // Pairs of one level pattern share a probability; their summed similarity orders them.
    const std::vector<float> summed =
        compared.similarities.empty() ? summedValues(compared) : std::vector<float>();
    const std::vector<float>& similarities =
        compared.similarities.empty() ? summed : compared.similarities;
    fit.links = exclusiveLinks(competing, fit.probabilities, similarities, settings.threshold);
    if (settings.cardinality != Cardinality::oneToOne) {
        competing.cardinality = Cardinality::oneToOne;
        fit.oneToOneLinks =
            exclusiveLinks(competing, fit.oneToOneProbabilities, similarities, settings.threshold);
    }
    return fit;
}

const std::vector<float>& oneToOneProbabilities(const AutoFit& fit) {
    return fit.oneToOneProbabilities.empty() ? fit.probabilities : fit.oneToOneProbabilities;
}

const std::vector<ScoredPair>& oneToOneLinks(const AutoFit& fit) {
    return fit.oneToOneProbabilities.empty() ? fit.links : fit.oneToOneLinks;
}

}  // namespace lodmatch
