/*
 * Streams a detailed score file once, writing for each record a fixed-width float row to one file
 * and an id pair with its label flag to another. Row i of the matrix belongs to line i of the pair
 * list, so both must be written for every record, mismatched ones included. The row width is
 * settled before the loop because it goes into the matrix header.
 */
#include "export/feature_export.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/input_file.h"
#include "base/output_file.h"
#include "base/progress.h"
#include "base/run_log.h"
#include "labels/labels.h"
#include "matching/score_file.h"

namespace lodmatch {
namespace {

void waitForKey() {
    // Keeps a run without a terminal from blocking on input nobody will give.
    if (!::isatty(STDIN_FILENO)) return;
    std::cout << "Press Enter to go on." << std::endl;
    std::cin.get();
}

}  // namespace

void runFeatureExport(SystemParameters parameters) {
    const std::string& scorePath = parameters.score;
    DetailedScoreReader reader(scorePath);
    const LabelSet labels = readLabelFile(parameters.label);
    const int64_t count = reader.count();
    // Must come before the record length is worked out, which divides by count.
    if (count <= 0) failData("", scorePath, "holds no records; nothing to export");
    // The row width comes from the average record length, so a file of differing records
    // shows in the size check below instead of shifting every later row.
    const uint64_t recordBytes =
        static_cast<uint64_t>(reader.fileBytes() - 8) / static_cast<uint64_t>(count);
    if (recordBytes <= 12 || recordBytes < 16) {
        failData("", scorePath, "is a plain score file; export needs one written with detail=1");
    }
    // One float for the weight plus one per value: 28 bytes a record give width 4, the weight and
    // 3 values.
    const auto width = static_cast<int32_t>((recordBytes - 12) / 4);

    const std::string stem = parameters.output + parameters.name;
    OutputFile features(stem + ".feature");
    OutputFile info(stem + ".info");
    features.write(&count, sizeof(count));
    features.write(&width, sizeof(width));
    progress(count);
    std::vector<float> row(static_cast<std::size_t>(width));
    ScoreEntryEx record;
    for (int64_t i = 0; i < count; ++i) {
        // The row buffer is reused, so a short record would otherwise carry values of the record
        // before it as padding.
        std::fill(row.begin(), row.end(), 0.0f);
        reader.next(record);
        info.stream() << record.source << ',' << record.target << ','
                      << (labels.contains(makePairKey(record.source, record.target)) ? 1 : 0)
                      << '\n';
        row[0] = record.weight;
        const auto n = static_cast<int32_t>(record.values.size());
        // The second bound drops surplus values, keeping every row at width floats. Records of 3
        // and 5 values average to width 5: the first row ends in one zero, the second loses its
        // last value.
        for (int32_t v = 0; v < n && v + 1 < width; ++v) {
            row[static_cast<std::size_t>(v + 1)] = record.values[static_cast<std::size_t>(v)];
        }
        features.write(row.data(), row.size() * sizeof(float));
        // Reported after the row is written, so a mismatch does not shift later rows, and the
        // export goes on.
        if (n != width - 1) {
            writeConsoleAndLog("ERROR! size does not match, at loop:" + std::to_string(i) + "(" +
                               std::to_string(n) + " vs " + std::to_string(width) + ")");
            waitForKey();
        }
        progress(1);
    }
    features.commit();
    info.commit();
}

}  // namespace lodmatch
