/*
 * Picks one mode from the options present, reads the file that mode names, builds one
 * comma-separated line beginning with that file's path and sends it to the console and run log.
 * The branches are tried top to bottom and the first match wins, so config beside result and label
 * reports the configuration. Label-based modes get their labels through labelsOfParts, which alone
 * decides whether split and fold narrow them.
 */
#include "evaluation/collect_job.h"

#include <cstdio>
#include <fstream>

#include "alignment/alignment_file.h"
#include "base/binary_io.h"
#include "base/failure.h"
#include "base/input_file.h"
#include "base/run_log.h"
#include "evaluation/evaluate.h"
#include "filtering/result_file.h"
#include "labels/data_split.h"
#include "matching/configuration_file.h"
#include "matching/default_configuration.h"
#include "similarity/similarity_table.h"

namespace lodmatch {
namespace {

// Tests only that the keys are present; their values are not looked at.
bool given(const OptionMap& options, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (!options.contains(key)) return false;
    }
    return true;
}

// The labels, limited to the source ids of the parts named by "fold" when "split" is given.
LabelSet labelsOfParts(const OptionMap& options) {
    LabelSet labels = readLabelFile(options.at("label"));
    // Narrowing needs both options: split without fold, or fold without split, leaves every label
    // in force.
    if (!given(options, {"split", "fold"})) return labels;
    const SubjectIdSet ids =
        selectParts(readSplitFile(options.at("split")), partMaskFromWords(options.at("fold")));
    return restrictLabels(labels, ids);
}

std::string blockLine(const std::string& path, const Evaluation& e) {
    return path + "," + std::to_string(e.selectedCount) + "," + std::to_string(e.labelCount) + "," +
           std::to_string(e.correctCount);
}

// Counts as getline does: a last line without a newline counts, and a final newline adds no empty
// line. Both "a\nb" and "a\nb\n" give 2.
int64_t countLines(const std::string& path) {
    std::ifstream in = openInputFile(path);
    int64_t lines = 0;
    std::string line;
    while (std::getline(in, line)) ++lines;
    return lines;
}

}  // namespace

void runCollect(OptionMap options) {
    std::string line;
    // Both option sets make the same call, because labelsOfParts looks for split and fold itself.
    if (given(options, {"block", "label", "split", "fold"}) || given(options, {"block", "label"})) {
        const std::string& block = options.at("block");
        line = blockLine(block, evaluateBlockFile(block, labelsOfParts(options)));
    } else if (given(options, {"config"})) {
        const std::string& path = options.at("config");
        Configuration configuration;
        readConfiguration(path, configuration);
        line = path + "," + kindName(configuration.kind);
        // Features are indices into comparisons, so the names come in feature order: features 2, 0
        // print the function of comparison 2 first, then that of comparison 0.
        for (int32_t f : configuration.features) {
            line += ",";
            line += similarityName(configuration.comparisons[static_cast<std::size_t>(f)].function);
        }
    } else if (given(options, {"result", "label"})) {
        const std::string& path = options.at("result");
        const Evaluation e = evaluatePairs(readResultFile(path), labelsOfParts(options));
        char figures[160];
        std::snprintf(figures, sizeof(figures), "%d,%d,%d,%f,%f,%f", static_cast<int>(e.labelCount),
                      static_cast<int>(e.selectedCount), static_cast<int>(e.correctCount),
                      static_cast<double>(e.recall), static_cast<double>(e.precision),
                      static_cast<double>(e.fMeasure));
        line = path + "," + figures;
    } else if (given(options, {"align"})) {
        const std::string& path = options.at("align");
        line = path + "," +
               std::to_string(comparisonsFromAlignment(readAlignmentEntries(path)).size());
    } else if (given(options, {"detail"})) {
        const std::string& path = options.at("detail");
        line = path + "," + std::to_string(countLines(path));
    } else {
        // Without a complete set of options for some mode, nothing is printed or logged.
        return;
    }
    writeConsoleAndLog(line);
}

}  // namespace lodmatch
