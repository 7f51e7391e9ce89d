#include "supervised/learned_model.h"

#include <filesystem>
#include <sstream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/output_file.h"
#include "base/run_log.h"
#include "filtering/result_file.h"
#include "repository/token_dictionary.h"
#include "supervised/boosted_trees.h"
#include "supervised/candidate_rows.h"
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

void writeLearnedModel(const std::string& path, const LearnedModel& model,
                       const std::string& notes) {
    std::ostringstream text;
    text << "# lodmatch learned model: gradient-boosted trees over the comparisons below\n";
    text << "classifier\t" << model.classifier << "\n";
    text << "threshold\t" << model.threshold << "\n";
    text << "cardinality\t" << cardinalityText(model.cardinality) << "\n";
    for (std::size_t c = 0; c < model.comparisons.size(); ++c) {
        text << "comparison\t" << c << "\t" << model.comparisons[c] << "\n";
    }
    text << notes;
    OutputFile file(path);
    file.stream() << text.str();
    file.commit();
}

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
        if (fields.size() < 2) continue;
        const auto bad = [&](const std::string& reason) {
            failData("model", path, "line " + std::to_string(number) + ": " + reason);
        };
        if (fields[0] == "classifier") {
            // Only a file beside the model: the model file cannot point anywhere else.
            if (fields[1].empty() || fields[1].find('/') != std::string::npos || fields[1] == "." ||
                fields[1] == "..") {
                bad("the classifier must be a file name beside the model file");
            }
            model.classifier = fields[1];
        } else if (fields[0] == "threshold") {
            float value = 0;
            if (!parseNumberStrict(fields[1], value) || !(value >= 0.0f && value <= 1.0f))
                bad("threshold must be a number from 0 to 1");
            model.threshold = value;
            sawThreshold = true;
        } else if (fields[0] == "cardinality") {
            const std::optional<Cardinality> cardinality = parseCardinality(fields[1]);
            if (!cardinality) bad("cardinality must be 1:1, 1:n, n:1 or n:m");
            model.cardinality = *cardinality;
            sawCardinality = true;
        } else if (fields[0] == "comparison") {
            if (fields.size() != 5 || fields[1] != std::to_string(model.comparisons.size()))
                bad("comparisons must come numbered from 0, each with measure, source, target");
            model.comparisons.push_back(fields[2] + "\t" + fields[3] + "\t" + fields[4]);
        }
    }
    if (model.classifier.empty() || !sawThreshold || !sawCardinality || model.comparisons.empty()) {
        failData("model", path,
                 "not a learned model (classifier, threshold, cardinality and "
                 "comparisons are needed)");
    }
    return model;
}

void runAutoWithLearnedModel(const OptionMap& options, SystemParameters parameters) {
    const std::string path = options.at("model");
    LearnedModel model = readLearnedModel(path);
    AutoSettings settings = readAutoSettings(options);
    if (options.contains("threshold")) model.threshold = settings.threshold;
    if (options.contains("cardinality")) model.cardinality = settings.cardinality;
    settings.cardinality = model.cardinality;
    settings.allTextMeasures = true;
    const std::filesystem::path beside =
        std::filesystem::path(path).parent_path() / model.classifier;
    const BoostedTrees classifier = BoostedTrees::load(beside.string());

    const std::string stem = parameters.output + parameters.name;
    const int64_t start = now();
    StageClock clock;
    const CandidateComparisons compared = compareCandidates(parameters, settings, stem, clock);
    clearTokenDictionary();
    if (comparisonNames(compared.plan) != model.comparisons) {
        failData("model", path,
                 "its comparisons differ from this data's (it was learned on other predicates)");
    }
    std::vector<std::size_t> every(compared.candidates.size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    const std::vector<float> probabilities = classifier.predict(rowsOf(compared, every));
    writePlainScores(stem + ".score", compared.candidates, probabilities);
    const std::vector<ScoredPair> links =
        linksOf(compared, every, probabilities, model.threshold, model.cardinality);
    writeResultFile(stem + ".result", links);
    writeConsoleAndLog("Auto," + parameters.name + "," + std::to_string(now() - start) + "," +
                       std::to_string(compared.candidates.size()) + "," +
                       std::to_string(links.size()));
}

}  // namespace lodmatch
