#include "unsupervised/auto_job.h"

#include <algorithm>

#include "base/failure.h"
#include "base/output_file.h"
#include "base/run_log.h"
#include "filtering/result_file.h"
#include "matching/score_file.h"
#include "repository/token_dictionary.h"
#include "unsupervised/auto_run.h"

namespace lodmatch {

void writePlainScores(const std::string& path, const std::vector<PairKey>& pairs,
                      const std::vector<float>& probabilities) {
    OutputFile file(path);
    // The count leads the entries; with no pairs the loop never runs and the file holds just a
    // zero count.
    const auto count = static_cast<int64_t>(pairs.size());
    file.write(&count, sizeof(count));
    std::vector<ScoreEntry> chunk;
    chunk.reserve(4096);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        chunk.push_back({pairSource(pairs[i]), pairTarget(pairs[i]), probabilities[i]});
        // The second test flushes the last, partly filled chunk: at a capacity of 4096, 10000
        // pairs go out as 4096, 4096 and 1808 entries.
        if (chunk.size() == chunk.capacity() || i + 1 == pairs.size()) {
            file.write(chunk.data(), chunk.size() * sizeof(ScoreEntry));
            chunk.clear();
        }
    }
    file.commit();
}

void writeAutoRun(const SystemParameters& parameters, int64_t start,
                  const std::vector<PairKey>& candidates, const std::vector<float>& probabilities,
                  const std::vector<ScoredPair>& links, const std::string& modelText) {
    // Nothing is put between the two parts, so a directory in `output` needs its own trailing
    // slash: "out/" and "run" give "out/run.score".
    const std::string stem = parameters.output + parameters.name;
    writePlainScores(stem + ".score", candidates, probabilities);
    writeResultFile(stem + ".result", links);
    if (!modelText.empty()) {
        OutputFile modelFile(stem + ".model");
        modelFile.write(modelText.data(), modelText.size());
        modelFile.commit();
    }
    writeConsoleAndLog("Auto," + parameters.name + "," + std::to_string(now() - start) + "," +
                       std::to_string(candidates.size()) + "," + std::to_string(links.size()));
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
    if (const auto found = options.find("refine"); found != options.end()) {
        if (found->second != "auto" && found->second != "trees" && found->second != "none")
            failUsage("refine", found->second, "must be auto, trees or none");
        settings.refineWithTrees = found->second == "trees";
        settings.refineWhenUnsure = found->second == "auto";
        if (settings.refineWithTrees && options.contains("model"))
            failUsage("refine", found->second, "cannot be combined with model= (a learned model)");
    }
    return settings;
}

void runAuto(const OptionMap& options, SystemParameters parameters, const RankExchange& ranks) {
    std::optional<FittedAutoRun> run = fitAutoRun(options, std::move(parameters), ranks);
    if (run) writePlainAutoRun(*run, "refine\tnone");
}

}  // namespace lodmatch
