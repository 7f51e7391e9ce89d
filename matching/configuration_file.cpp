/*
 * Stores a configuration as a flat binary record and loads it back. The record starts with the
 * kind, threshold, filtering ratio and the two evaluations, followed by three counted arrays:
 * comparisons, feature thresholds and features. The fields carry no tags, so reader and writer
 * must go through them in exactly the same order. Loading ends with checkInvariants, which tests
 * what the scoring code relies on without testing it itself.
 */
#include "matching/configuration_file.h"

#include <cstring>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/output_file.h"
#include "similarity/similarity_table.h"

namespace lodmatch {
namespace {

// Three 8-byte counts, three 4-byte floats and 4 bytes of padding make up the 40 bytes. The
// padding is skipped, not kept, but the cursor has to pass it or the next field would be read 4
// bytes early.
void readEvaluation(ByteCursor& cursor, Evaluation& evaluation) {
    evaluation.labelCount = readI64(cursor);
    evaluation.selectedCount = readI64(cursor);
    evaluation.correctCount = readI64(cursor);
    evaluation.recall = readF32(cursor);
    evaluation.precision = readF32(cursor);
    evaluation.fMeasure = readF32(cursor);
    evaluation.padding = 0;
    cursor.skip(4);
}

void appendEvaluation(ByteBuffer& out, const Evaluation& evaluation) {
    appendI64(out, evaluation.labelCount);
    appendI64(out, evaluation.selectedCount);
    appendI64(out, evaluation.correctCount);
    appendF32(out, evaluation.recall);
    appendF32(out, evaluation.precision);
    appendF32(out, evaluation.fMeasure);
    // A constant 0 instead of the padding field makes files with equal figures equal byte for
    // byte.
    appendI32(out, 0);
}

// Guards values that later code uses as they are: kind fields go into the kind code, and features
// index both the values and the thresholds. An empty feature list passes.
void checkInvariants(const Configuration& c, const std::string& path) {
    const ConfigurationKind& kind = c.kind;
    if (kind.combination != 1 && kind.combination != 2) {
        failData("", path, "combination must be 1 or 2, is " + std::to_string(kind.combination));
    }
    // kindCode adds the flags as single bits, so a 2 in one flag would spill into the place of the
    // next.
    for (int32_t flag : {kind.thresholded, kind.averaged, kind.weighted}) {
        if (flag != 0 && flag != 1) failData("", path, "kind flag must be 0 or 1");
    }
    for (const Comparison& comparison : c.comparisons) {
        if (comparison.function < 0 || comparison.function >= similarityFunctionCount) {
            failData(
                "", path,
                "similarity function " + std::to_string(comparison.function) + " is outside 0..9");
        }
    }
    // This comes with the feature check below: once both counts agree, a feature that names a
    // comparison also has a threshold.
    if (c.featureThresholds.size() != c.comparisons.size()) {
        failData("", path, "feature threshold count differs from the comparison count");
    }
    for (int32_t feature : c.features) {
        // The test for a negative number comes first, because the cast to an unsigned type would
        // turn it into a huge index. With 5 comparisons, features 0 to 4 are accepted.
        if (feature < 0 || static_cast<std::size_t>(feature) >= c.comparisons.size()) {
            failData("", path, "feature " + std::to_string(feature) + " names no comparison");
        }
    }
}

}  // namespace

void readConfiguration(const std::string& path, Configuration& configuration) {
    const ByteBuffer file = readRequiredFile(path);
    ByteCursor cursor(file, path);
    // Fields go into a local object, and the caller's configuration is replaced only after the
    // checks, so it does not receive a half-read record.
    Configuration read;
    read.kind.combination = readI32(cursor);
    read.kind.thresholded = readI32(cursor);
    read.kind.averaged = readI32(cursor);
    read.kind.weighted = readI32(cursor);
    read.threshold = readF32(cursor);
    read.filteringRatio = readF32(cursor);
    readEvaluation(cursor, read.trainingResult);
    readEvaluation(cursor, read.validationResult);
    readCountedArray(cursor, read.comparisons);
    readCountedArray(cursor, read.featureThresholds);
    readCountedArray(cursor, read.features);
    checkInvariants(read, path);
    configuration = std::move(read);
}

// The whole record is built in memory and handed over in one call. A field added here needs its
// counterpart at the same place in readConfiguration, and files written before such a change would
// no longer line up.
void writeConfiguration(const Configuration& configuration, const std::string& path) {
    ByteBuffer out;
    const ConfigurationKind& kind = configuration.kind;
    for (int32_t field : {kind.combination, kind.thresholded, kind.averaged, kind.weighted}) {
        appendI32(out, field);
    }
    appendF32(out, configuration.threshold);
    appendF32(out, configuration.filteringRatio);
    appendEvaluation(out, configuration.trainingResult);
    appendEvaluation(out, configuration.validationResult);
    appendCountedArray(out, configuration.comparisons);
    appendCountedArray(out, configuration.featureThresholds);
    appendCountedArray(out, configuration.features);
    writeWholeFile(path, out);
}

}  // namespace lodmatch
