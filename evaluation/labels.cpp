/*
 * Builds the set of labelled pair keys from a text file and can cut it down to chosen source ids,
 * leaving the set it was given unchanged.
 */
#include "evaluation/labels.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/input_file.h"
#include "base/binary_io.h"
#include "base/command_line.h"
#include "base/failure.h"

namespace lodmatch {

LabelSet readLabelFile(const std::string& path) {
    std::ifstream in = openInputFile(path);
    LabelSet labels;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitTokens(line, "\t");
        if (fields.size() < 2) continue;
        labels.insert(makePairKey(std::atoi(fields[0].c_str()), std::atoi(fields[1].c_str())));
    }
    // getline stops at the end of the file and on a read error alike; without this test a partly
    // read file would pass as a complete label set.
    if (in.bad()) failData("", path, "read error");
    return labels;
}

LabelSet restrictLabels(const LabelSet& labels, const SubjectIdSet& sourceIds) {
    LabelSet restricted;
    for (PairKey key : labels) {
        if (sourceIds.contains(pairSource(key))) restricted.insert(key);
    }
    return restricted;
}

}  // namespace lodmatch
