#include "supervised/learn_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>
#include <tuple>

#include "base/failure.h"
#include "base/output_file.h"
#include "base/run_log.h"
#include "blocking/block_file.h"
#include "filtering/result_file.h"
#include "labels/labels.h"
#include "learning/learning_job.h"
#include "matching/configuration_file.h"
#include "repository/token_dictionary.h"
#include "supervised/candidate_rows.h"
#include "supervised/configuration_model.h"
#include "supervised/learned_model.h"
#include "supervised/learning_folds.h"
#include "unsupervised/auto_job.h"
#include "unsupervised/candidate_comparisons.h"

namespace lodmatch {
namespace {

// The candidates a source may keep when the labels choose (see runLearn), and what the labelled
// links must gain for a doubling to be kept.
const std::vector<int32_t> learnCandidates = {10, 20, 40};
constexpr double enoughLabelledRecall = 0.95;
constexpr double worthDoubling = 0.001;

// The figures of links against the labels of the sources they are counted for.
struct LinkFigures {
    double precision = 0;
    double recall = 0;
    double fmeasure = 0;
};

// The candidates of some sources: their indexes into the comparisons.
std::vector<std::size_t> candidatesOf(const std::vector<PairKey>& candidates,
                                      const HashMap<int32_t, int32_t>& fold,
                                      const std::vector<int32_t>& folds) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        auto found = fold.find(pairSource(candidates[i]));
        if (found == fold.end()) continue;
        if (std::find(folds.begin(), folds.end(), found->second) != folds.end()) out.push_back(i);
    }
    return out;
}

std::vector<float> labelsOf(const CandidateComparisons& compared,
                            const std::vector<std::size_t>& which, const LabelSet& labels) {
    std::vector<float> out;
    out.reserve(which.size());
    for (std::size_t i : which)
        out.push_back(labels.contains(compared.candidates[i]) ? 1.0f : 0.0f);
    return out;
}

// The labelled links of the sources in `folds`.
std::size_t labelledLinks(const LabelSet& labels, const HashMap<int32_t, int32_t>& fold,
                          const std::vector<int32_t>& folds) {
    std::size_t gold = 0;
    for (PairKey key : labels) {
        auto found = fold.find(pairSource(key));
        if (found != fold.end() &&
            std::find(folds.begin(), folds.end(), found->second) != folds.end()) {
            ++gold;
        }
    }
    return gold;
}

// Links against the labels of the sources in `folds`.
LinkFigures figuresOf(const std::vector<ScoredPair>& links, const LabelSet& labels,
                      const HashMap<int32_t, int32_t>& fold, const std::vector<int32_t>& folds) {
    const std::size_t gold = labelledLinks(labels, fold, folds);
    std::size_t correct = 0;
    for (const ScoredPair& link : links) correct += labels.contains(link.key) ? 1 : 0;
    LinkFigures figures;
    figures.precision = links.empty() ? 0.0 : static_cast<double>(correct) / links.size();
    figures.recall = gold == 0 ? 0.0 : static_cast<double>(correct) / gold;
    const double sum = figures.precision + figures.recall;
    figures.fmeasure = sum > 0 ? 2 * figures.precision * figures.recall / sum : 0.0;
    return figures;
}

// The probability thresholds tried: 0.01 to 0.04, then 0.05, 0.10, ... 0.95.
std::vector<float> thresholdGrid() {
    std::vector<float> grid = {0.01f, 0.02f, 0.03f, 0.04f};
    for (int step = 1; step < 20; ++step) grid.push_back(static_cast<float>(step) * 0.05f);
    return grid;
}

// The share of the labelled links of the sources in `folds` that are candidates.
double blockRecall(const CandidateComparisons& compared, const std::vector<std::size_t>& which,
                   const LabelSet& labels, const HashMap<int32_t, int32_t>& fold,
                   const std::vector<int32_t>& folds) {
    const std::size_t gold = labelledLinks(labels, fold, folds);
    std::size_t kept = 0;
    for (std::size_t i : which) kept += labels.contains(compared.candidates[i]) ? 1 : 0;
    return gold == 0 ? 0.0 : static_cast<double>(kept) / gold;
}

// The share of all labelled links that are candidates.
double labelledBlockRecall(const std::vector<PairKey>& candidates, const LabelSet& labels) {
    if (labels.empty()) return 1.0;
    std::size_t kept = 0;
    for (PairKey key : candidates) kept += labels.contains(key) ? 1 : 0;
    return static_cast<double>(kept) / static_cast<double>(labels.size());
}

BoostedTrees trainOn(const CandidateComparisons& compared, const FeatureRows& features,
                     const std::vector<std::size_t>& which, const LabelSet& labels,
                     const TreeSettings& settings) {
    const std::vector<float> targets = labelsOf(compared, which, labels);
    const bool both = std::find(targets.begin(), targets.end(), 1.0f) != targets.end() &&
                      std::find(targets.begin(), targets.end(), 0.0f) != targets.end();
    if (!both) {
        failData("label", "training folds",
                 "their candidates are all matches or all non-matches: nothing to learn");
    }
    return BoostedTrees::train(rowsOf(features, which), targets, settings);
}

struct FoldRow {
    int32_t fold = 0;
    float threshold = 0;
    LinkFigures figures;
    double blockRecall = 0;
};

// One model's held-out figures per fold, and its validation F-measures summed over the folds
// (what chooses the model).
struct ModelRows {
    std::string name;
    std::vector<FoldRow> rows;
    double validationF = 0;
};

// "mean ± standard deviation" of one figure over the folds.
std::string meanAndSpread(const std::vector<double>& values) {
    double mean = 0;
    for (double value : values) mean += value;
    mean /= static_cast<double>(values.size());
    double square = 0;
    for (double value : values) square += (value - mean) * (value - mean);
    char text[48];
    std::snprintf(text, sizeof(text), "%.3f ± %.3f", mean,
                  std::sqrt(square / static_cast<double>(values.size())));
    return text;
}

// The summary line of a model's folds: each figure's mean and spread.
std::string summaryLine(const ModelRows& model) {
    std::vector<double> precision, recall, fmeasure, kept;
    for (const FoldRow& row : model.rows) {
        precision.push_back(row.figures.precision);
        recall.push_back(row.figures.recall);
        fmeasure.push_back(row.figures.fmeasure);
        kept.push_back(row.blockRecall);
    }
    return model.name + "\tprecision " + meanAndSpread(precision) + "\trecall " +
           meanAndSpread(recall) + "\tf-measure " + meanAndSpread(fmeasure) + "\tblock recall " +
           meanAndSpread(kept) + "\n";
}

}  // namespace

LearnSettings readLearnSettings(const OptionMap& options) {
    LearnSettings settings;
    int64_t folds = settings.folds;
    int64_t seed = static_cast<int64_t>(settings.seed);
    int64_t rounds = settings.trees.rounds;
    readWholeNumberOption(options, "folds", 3, 20, folds);
    readWholeNumberOption(options, "seed", 0, std::numeric_limits<int32_t>::max(), seed);
    readWholeNumberOption(options, "rounds", 1, 10000, rounds);
    settings.folds = static_cast<int32_t>(folds);
    settings.seed = static_cast<uint64_t>(seed);
    settings.trees.rounds = static_cast<int32_t>(rounds);
    settings.trees.seed = settings.seed;
    readCardinalityOption(options, settings.cardinality);
    settings.cardinalityGiven = options.contains("cardinality");
    return settings;
}

void runLearn(const OptionMap& options, SystemParameters parameters) {
    LearnSettings settings = readLearnSettings(options);
    const bool withSearch = options.contains("algorithm");
    if (withSearch) checkLearningSettings(parameters);
    settings.trees.threads = std::max(1, parameters.thread);
    const std::string stem = parameters.output + parameters.name;
    const int64_t start = now();
    const LabelSet labels = readLabelFile(parameters.label);
    const HashMap<int32_t, int32_t> fold = assignFolds(labels, settings.folds, settings.seed);
    if (fold.size() < static_cast<std::size_t>(settings.folds)) {
        failData("label", parameters.label,
                 "labels " + std::to_string(fold.size()) +
                     " source subjects, fewer than folds=" + std::to_string(settings.folds));
    }

    // Candidates as job=auto makes them; without candidates=, the labels say how many a source
    // needs: 10, doubled (up to 40) while fewer than 95 % of the labelled links are candidates
    // or doubling makes candidates of at least 1 in 1,000 more of them.
    StageClock clock;
    AutoSettings autoSettings = readAutoSettings(options);
    autoSettings.cardinality = settings.cardinality;
    autoSettings.allTextMeasures = true;
    const bool candidatesGiven = options.contains("candidates");
    const auto candidatesFor = [&](int32_t perSource) {
        if (!candidatesGiven) autoSettings.candidates = perSource;
        CandidateComparisons out = compareCandidates(parameters, autoSettings, stem, clock);
        clearTokenDictionary();
        return out;
    };
    CandidateComparisons compared = candidatesFor(learnCandidates.front());
    if (!candidatesGiven) {
        double kept = labelledBlockRecall(compared.candidates, labels);
        for (std::size_t next = 1; next < learnCandidates.size(); ++next) {
            CandidateComparisons more = candidatesFor(learnCandidates[next]);
            const double keptMore = labelledBlockRecall(more.candidates, labels);
            if (kept >= enoughLabelledRecall && keptMore - kept < worthDoubling) {
                // The block file written last is the larger set's: write the kept one's.
                autoSettings.candidates = learnCandidates[next - 1];
                writeBlockFile(stem + ".block", compared.candidates);
                break;
            }
            compared = std::move(more);
            kept = keptMore;
        }
    }

    // Two kinds of trees: on the comparisons alone, and on them with the match weight of the
    // auto job's model (fitted without labels); the validation folds choose.
    const std::vector<FeatureRows> features = {candidateFeatures(compared, false),
                                               candidateFeatures(compared, true)};
    const std::vector<std::string> treeNames = {"boosted-trees", "boosted-trees+weight"};
    const std::vector<Comparison> columns = columnComparisons(compared.plan.size());
    // The cardinality rules the trees try: the one given, or each, the validation folds
    // choosing (the first of equal ones, so 1:1 first).
    const std::vector<Cardinality> rules =
        settings.cardinalityGiven
            ? std::vector<Cardinality>{settings.cardinality}
            : std::vector<Cardinality>{Cardinality::oneToOne, Cardinality::oneToMany,
                                       Cardinality::manyToOne, Cardinality::manyToMany};
    const std::vector<float> grid = thresholdGrid();
    // By kind of trees, cardinality rule and threshold.
    using Grid = std::vector<std::vector<double>>;
    std::vector<Grid> validationF(features.size(),
                                  Grid(rules.size(), std::vector<double>(grid.size(), 0.0)));
    std::vector<std::vector<std::vector<std::vector<LinkFigures>>>> heldOut(
        features.size(), std::vector<std::vector<std::vector<LinkFigures>>>(
                             rules.size(), std::vector<std::vector<LinkFigures>>(grid.size())));
    std::vector<double> blockRecalls;
    ModelRows search{
        withSearch ? std::string(algorithmKeywords[static_cast<std::size_t>(parameters.algorithm)])
                   : std::string(),
        {},
        0};
    for (int32_t f = 0; f < settings.folds; ++f) {
        const int32_t validationFold = (f + 1) % settings.folds;
        std::vector<int32_t> training;
        for (int32_t g = 0; g < settings.folds; ++g) {
            if (g != f && g != validationFold) training.push_back(g);
        }
        const std::vector<std::size_t> trainRows =
            candidatesOf(compared.candidates, fold, training);
        const std::vector<std::size_t> validRows =
            candidatesOf(compared.candidates, fold, {validationFold});
        const std::vector<std::size_t> testRows = candidatesOf(compared.candidates, fold, {f});
        const double kept = blockRecall(compared, testRows, labels, fold, {f});

        // The trees' links under each cardinality rule and threshold tried: F-measure on the
        // validation fold (summed over the folds, it chooses both) and the held-out figures.
        for (std::size_t v = 0; v < features.size(); ++v) {
            const BoostedTrees model =
                trainOn(compared, features[v], trainRows, labels, settings.trees);
            const std::vector<float> validation = model.predict(rowsOf(features[v], validRows));
            const std::vector<float> held = model.predict(rowsOf(features[v], testRows));
            for (std::size_t r = 0; r < rules.size(); ++r) {
                for (std::size_t t = 0; t < grid.size(); ++t) {
                    validationF[v][r][t] +=
                        figuresOf(linksOf(compared, validRows, validation, grid[t], rules[r]),
                                  labels, fold, {validationFold})
                            .fmeasure;
                    heldOut[v][r][t].push_back(figuresOf(
                        linksOf(compared, testRows, held, grid[t], rules[r]), labels, fold, {f}));
                }
            }
        }
        blockRecalls.push_back(kept);

        if (withSearch) {
            // The search learns on the training folds and picks its kind on the validation
            // fold, as the clearn job does on its training and validation parts.
            const Configuration winner = searchConfiguration(
                parameters, columns, scoreEntriesOf(compared, trainRows),
                labelsOfFolds(labels, fold, training), scoreEntriesOf(compared, validRows),
                labelsOfFolds(labels, fold, {validationFold}), true);
            const auto linksAmong = [&](const std::vector<std::size_t>& which) {
                return configurationLinks(winner, compared, which,
                                          configurationScores(winner, compared, which));
            };
            FoldRow searched;
            searched.fold = f;
            searched.threshold = winner.threshold;
            searched.figures = figuresOf(linksAmong(testRows), labels, fold, {f});
            searched.blockRecall = kept;
            search.rows.push_back(searched);
            search.validationF +=
                figuresOf(linksAmong(validRows), labels, fold, {validationFold}).fmeasure;
        }
    }
    // Per kind of trees, the rule and threshold with the highest F-measure over the validation
    // folds (the first rule, then the lowest threshold, of equal ones); then the kind whose
    // best is higher (the plain trees on a tie).
    std::vector<ModelRows> trees;
    std::vector<std::pair<std::size_t, std::size_t>> chosen;
    for (std::size_t v = 0; v < features.size(); ++v) {
        std::size_t rule = 0;
        std::size_t at = 0;
        for (std::size_t r = 0; r < rules.size(); ++r) {
            for (std::size_t t = 0; t < grid.size(); ++t) {
                if (validationF[v][r][t] > validationF[v][rule][at]) {
                    rule = r;
                    at = t;
                }
            }
        }
        chosen.emplace_back(rule, at);
        ModelRows rows{treeNames[v], {}, validationF[v][rule][at]};
        for (int32_t f = 0; f < settings.folds; ++f) {
            const auto k = static_cast<std::size_t>(f);
            rows.rows.push_back({f, grid[at], heldOut[v][rule][at][k], blockRecalls[k]});
        }
        trees.push_back(std::move(rows));
    }
    const std::size_t kind = trees[1].validationF > trees[0].validationF ? 1 : 0;
    settings.cardinality = rules[chosen[kind].first];
    const float threshold = grid[chosen[kind].second];
    clock.lap("cross-validation");

    // The model that did best on the validation folds (the trees on a tie) learns from every
    // labelled source and links the whole data; the trees keep the threshold chosen above.
    const bool searchChosen = withSearch && search.validationF > trees[kind].validationF;
    std::vector<int32_t> all(static_cast<std::size_t>(settings.folds));
    for (int32_t g = 0; g < settings.folds; ++g) all[static_cast<std::size_t>(g)] = g;
    const std::vector<std::size_t> labelledRows = candidatesOf(compared.candidates, fold, all);
    std::vector<std::size_t> everyCandidate(compared.candidates.size());
    for (std::size_t i = 0; i < everyCandidate.size(); ++i) everyCandidate[i] = i;
    LearnedModel learned;
    std::vector<ScoredPair> links;
    if (searchChosen) {
        const std::vector<ScoreEntryEx> entries = scoreEntriesOf(compared, labelledRows);
        const LabelSet labelled = labelsOfFolds(labels, fold, all);
        const Configuration final =
            searchConfiguration(parameters, columns, entries, labelled, entries, labelled, true);
        const std::vector<float> scores = configurationScores(final, compared, everyCandidate);
        writePlainScores(stem + ".score", compared.candidates, scores);
        links = configurationLinks(final, compared, everyCandidate, scores);
        writeConfiguration(final, stem + ".config.learned");
        learned.configuration = parameters.name + ".config.learned";
    } else {
        const BoostedTrees final =
            trainOn(compared, features[kind], labelledRows, labels, settings.trees);
        const std::vector<float> probabilities = final.predict(features[kind]);
        writePlainScores(stem + ".score", compared.candidates, probabilities);
        links = linksOf(compared, everyCandidate, probabilities, threshold, settings.cardinality);
        final.save(stem + ".booster.json");
        learned.classifier = parameters.name + ".booster.json";
        learned.unsupervisedWeight = kind == 1;
    }
    writeResultFile(stem + ".result", links);
    clock.lap("final model");

    std::ostringstream table;
    table << "model\tfold\tthreshold\tprecision\trecall\tf-measure\tblock recall\n";
    char line[160];
    std::vector<const ModelRows*> models = {&trees[0], &trees[1]};
    if (withSearch) models.push_back(&search);
    for (const ModelRows* model : models) {
        for (const FoldRow& row : model->rows) {
            std::snprintf(line, sizeof(line), "%s\t%d\t%.4g\t%.4f\t%.4f\t%.4f\t%.4f\n",
                          model->name.c_str(), row.fold, static_cast<double>(row.threshold),
                          row.figures.precision, row.figures.recall, row.figures.fmeasure,
                          row.blockRecall);
            table << line;
        }
    }
    OutputFile tsv(stem + ".learn.tsv");
    tsv.stream() << table.str();
    tsv.commit();

    learned.threshold = threshold;
    learned.cardinality = settings.cardinality;
    learned.comparisons = comparisonNames(compared.plan);
    std::ostringstream notes;
    notes << "folds\t" << settings.folds << "\nseed\t" << settings.seed << "\nrounds\t"
          << settings.trees.rounds << "\ncandidates\t" << compared.candidates.size() << "\nlinks\t"
          << links.size() << "\n\nseconds" << clock.text() << "\n";
    writeLearnedModel(stem + ".learned", learned, notes.str());

    std::cout << table.str();
    for (const ModelRows* model : models) std::cout << summaryLine(*model);
    if (!candidatesGiven) {
        std::cout << "candidates\t" << autoSettings.candidates
                  << " a source (10, doubled while that keeps at least 0.1 % more of the labelled "
                     "links, or fewer than 95 % are kept)\n";
    }
    if (!settings.cardinalityGiven) {
        std::cout << "cardinality\t" << cardinalityText(settings.cardinality)
                  << " (the trees' best on the validation folds)\n";
    }
    const ModelRows& winner = searchChosen ? search : trees[kind];
    std::cout << "chosen\t" << winner.name << " (the higher validation F-measure over the folds)\n";
    writeConsoleAndLog("Learn," + parameters.name + "," + std::to_string(now() - start) + "," +
                       std::to_string(compared.candidates.size()) + "," +
                       std::to_string(links.size()));
}

}  // namespace lodmatch
