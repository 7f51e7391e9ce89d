/*
 * Turns a learned model into tab-separated text and back, and applies a stored model to new data.
 * The comparison names tie the two directions together: they are written in input order, read back
 * as the same strings, and matched against the plan made for the new data before anything is
 * scored. A non-empty configuration name marks the searched kind of model, and an empty one the
 * classifier kind; writing, checking and scoring all branch on that. Applying a model loads its
 * companion file first, then compares candidates, checks the names, scores, selects links and
 * writes the run.
 */
#include "supervised/learned_model.h"

#include <filesystem>
#include <optional>
#include <sstream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/output_file.h"
#include "matching/configuration_file.h"
#include "repository/token_dictionary.h"
#include "supervised/boosted_trees.h"
#include "supervised/candidate_rows.h"
#include "supervised/configuration_model.h"
#include "unsupervised/auto_job.h"
#include "unsupervised/candidate_comparisons.h"

namespace lodmatch {
std::vector<std::string> comparisonNames(const std::vector<PlannedComparison>& plan) {
    std::vector<std::string> names;
    for (const PlannedComparison& comparison : plan) {
        names.push_back(std::string(measureName(comparison.measure)) + "\t" +
                        comparison.sourceName + "\t" + comparison.targetName);
    }
    return names;
}

// The whole text is built in memory before the output file is opened, and commit comes last. When
// a configuration is named, the classifier, threshold, cardinality and inputs of the model are not
// written.
void writeLearnedModel(const std::string& path, const LearnedModel& model,
                       const std::string& notes) {
    std::ostringstream text;
    if (model.configuration.empty()) {
        text << "# lodmatch learned model: gradient-boosted trees over the comparisons below\n";
        text << "classifier\t" << model.classifier << "\n";
        text << "threshold\t" << model.threshold << "\n";
        text << "cardinality\t" << cardinalityText(model.cardinality) << "\n";
        if (model.unsupervisedWeight) text << "inputs\tcomparisons and unsupervised weight\n";
    } else {
        text << "# lodmatch learned model: a searched configuration over the comparisons below\n";
        text << "configuration\t" << model.configuration << "\n";
    }
    for (std::size_t c = 0; c < model.comparisons.size(); ++c) {
        text << "comparison\t" << c << "\t" << model.comparisons[c] << "\n";
    }
    // The reader skips notes only while their first field is none of its keywords; a note starting
    // with "threshold" and a tab would be read as a setting.
    text << notes;
    OutputFile file(path);
    file.stream() << text.str();
    file.commit();
}

// Lines may come in any order, except that comparisons must follow their numbering. Unknown
// keywords are ignored, and a repeated setting replaces the earlier one.
LearnedModel readLearnedModel(const std::string& path) {
    const ByteBuffer bytes = readRequiredFile(path);
    std::stringstream in(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    LearnedModel model;
    bool sawThreshold = false;
    bool sawCardinality = false;
    std::string line;
    int64_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::vector<std::string> fields = splitTokens(line, "\t");
        // Skips lines without a value, such as the "#" heading, which holds no tab.
        if (fields.size() < 2) continue;
        // Code after a call relies on this not returning: the cardinality is dereferenced straight
        // after its check.
        const auto bad = [&](const std::string& reason) {
            failData("model", path, "line " + std::to_string(number) + ": " + reason);
        };
        if (fields[0] == "classifier" || fields[0] == "configuration") {
            // Only a file beside the model: the model file cannot point anywhere else.
            if (fields[1].empty() || fields[1].find('/') != std::string::npos || fields[1] == "." ||
                fields[1] == "..") {
                bad("the " + fields[0] + " must be a file name beside the model file");
            }
            (fields[0] == "classifier" ? model.classifier : model.configuration) = fields[1];
        } else if (fields[0] == "threshold") {
            float value = 0;
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused too.
            if (!parseNumberStrict(fields[1], value) || !(value >= 0.0f && value <= 1.0f))
                bad("threshold must be a number from 0 to 1");
            model.threshold = value;
            sawThreshold = true;
        } else if (fields[0] == "cardinality") {
            const std::optional<Cardinality> cardinality = parseCardinality(fields[1]);
            if (!cardinality) bad("cardinality must be 1:1, 1:n, n:1 or n:m");
            model.cardinality = *cardinality;
            sawCardinality = true;
        } else if (fields[0] == "inputs") {
            if (fields[1] != "comparisons and unsupervised weight")
                bad("inputs must be \"comparisons and unsupervised weight\"");
            model.unsupervisedWeight = true;
        } else if (fields[0] == "comparison") {
            // The number must equal the count read so far: after comparisons 0 and 1 the next must
            // be 2, so a gap, repeat or swap fails instead of shifting the inputs.
            if (fields.size() != 5 || fields[1] != std::to_string(model.comparisons.size()))
                bad("comparisons must come numbered from 0, each with measure, source, target");
            model.comparisons.push_back(fields[2] + "\t" + fields[3] + "\t" + fields[4]);
        }
    }
    // Exactly one kind must be named. A classifier also needs both settings seen in the file,
    // since otherwise the defaults 0.5 and 1:1 would be used unnoticed.
    const bool classifier =
        !model.classifier.empty() && model.configuration.empty() && sawThreshold && sawCardinality;
    const bool configuration = !model.configuration.empty() && model.classifier.empty();
    if (!(classifier || configuration) || model.comparisons.empty()) {
        failData("model", path,
                 "not a learned model (a classifier with threshold and cardinality, or a "
                 "configuration, and comparisons are needed)");
    }
    return model;
}

void runAutoWithLearnedModel(const OptionMap& options, SystemParameters parameters) {
    const std::string path = options.at("model");
    LearnedModel model = readLearnedModel(path);
    AutoSettings settings = readAutoSettings(options);
    // Options given by the user win over the file. With a configuration, neither value is passed
    // to the link selection below.
    if (options.contains("threshold")) model.threshold = settings.threshold;
    if (options.contains("cardinality")) model.cardinality = settings.cardinality;
    settings.cardinality = model.cardinality;
    settings.allTextMeasures = true;
    // Companion files are found relative to the model file, not the working directory:
    // "runs/a.learned" naming "a.booster.json" loads "runs/a.booster.json".
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::optional<BoostedTrees> classifier;
    Configuration configuration;
    if (model.configuration.empty()) {
        classifier.emplace(BoostedTrees::load((folder / model.classifier).string()));
    } else {
        readConfiguration((folder / model.configuration).string(), configuration);
        if (configuration.comparisons.size() != model.comparisons.size()) {
            failData("model", path, "its configuration and its comparisons differ in number");
        }
    }

    const std::string stem = parameters.output + parameters.name;
    const int64_t start = now();
    StageClock clock;
    const CandidateComparisons compared = compareCandidates(parameters, settings, stem, clock);
    clearTokenDictionary();
    // Inputs are matched by position, so names, number and order must all agree; the same
    // comparisons in another order would feed values to the wrong inputs.
    if (comparisonNames(compared.plan) != model.comparisons) {
        failData("model", path,
                 "its comparisons differ from this data's (it was learned on other predicates)");
    }
    // Scoring and link selection take a list of candidate indexes; here it is all of them, so
    // three candidates give 0, 1, 2.
    std::vector<std::size_t> every(compared.candidates.size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    const std::vector<float> scores =
        classifier ? classifier->predict(candidateFeatures(compared, model.unsupervisedWeight))
                   : configurationScores(configuration, compared, every);
    const std::vector<ScoredPair> links =
        classifier ? linksOf(compared, every, scores, model.threshold, model.cardinality)
                   : configurationLinks(configuration, compared, every, scores);
    writeAutoRun(parameters, start, compared.candidates, scores, links, "");
}

}  // namespace lodmatch
