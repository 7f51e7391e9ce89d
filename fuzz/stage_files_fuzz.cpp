// Fuzzes the readers of the files the stages hand each other: the first byte picks the reader,
// the rest is the file. A damaged file must end in a Failure, never in a read out of bounds,
// a crash or an allocation the data does not justify.
#include <cstddef>
#include <cstdint>
#include <string>

#include "alignment/alignment_file.h"
#include "base/failure.h"
#include "blocking/block_file.h"
#include "blocking/block_reader.h"
#include "filtering/link_filters.h"
#include "filtering/result_file.h"
#include "fuzz/fuzz_support.h"
#include "labels/data_split.h"
#include "labels/labels.h"
#include "matching/configuration_file.h"
#include "matching/score_file.h"

namespace {

using namespace lodmatch;

void readBlock(const std::string& path) {
    readBlockKeys(path);
    BlockReader reader(path);
    while (!reader.nextBatch().empty()) {
    }
}

void readPlainScores(const std::string& path) {
    filterByRatio(path, 0.5f, 0.0f);
    filterTopK(path, 2, 0.0f);
}

void readConfigurationFile(const std::string& path) {
    Configuration configuration;
    readConfiguration(path, configuration);
}

void readSplit(const std::string& path) {
    readSplitFile(path);
}
void readAlignment(const std::string& path) {
    readAlignmentFile(path);
}
void readDetailedScores(const std::string& path) {
    readScoreList(path);
}
void readLabels(const std::string& path) {
    readLabelFile(path);
}
void readResults(const std::string& path) {
    readResultFile(path);
}

using Reader = void (*)(const std::string&);
const Reader readers[] = {readBlock,     readPlainScores,       readDetailedScores, readSplit,
                          readAlignment, readConfigurationFile, readLabels,         readResults};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::string path = fuzzing::scratchDirectory() + "/stage_file";
    fuzzing::writeBytes(path, data + 1, size - 1);
    try {
        readers[data[0] % std::size(readers)](path);
    } catch (const Failure&) {
    }
    return 0;
}
