/*
 * Writes detailed score files, runs the feature export on them and checks the two files it makes.
 * The .feature file holds a binary matrix with the weight and values of each record, and the .info
 * file holds one text line per pair with its label. Records of uneven length are exported with a
 * message, while empty, plain or missing score files throw.
 */
#include "export/feature_export.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/failure.h"
#include "matching/score_file.h"
#include "tests/support/capture_output.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

struct FeatureExportTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    SystemParameters parameters;

    void SetUp() override {
        testing::writeText(directory.file("labels"), "1\t2\n");
        parameters.score = directory.file("s.score");
        parameters.label = directory.file("labels");
        // The slash is needed because output is used as a prefix to which the name is joined,
        // giving run.feature inside the directory.
        parameters.output = directory.path() + "/";
        parameters.name = "run";
    }
    void writeScores(const std::vector<ScoreEntryEx>& records) {
        ByteBuffer bytes;
        // The record count comes first as 64 bits, which is the 8 in the file sizes below.
        appendI64(bytes, static_cast<int64_t>(records.size()));
        for (const ScoreEntryEx& record : records) appendDetailedRecord(bytes, record);
        testing::writeBytes(parameters.score, bytes);
    }
    std::string run() {
        return testing::capturedOutput([&] { runFeatureExport(parameters); });
    }
};

TEST_F(FeatureExportTest, RowsOfWeightAndValues) {
    writeScores({{1, 2, 0.5f, {0.1f, 0.2f, 0.3f}}, {3, 4, 0.25f, {1, 2, 3}}});
    EXPECT_EQ(fileSize(parameters.score), 8 + 2 * 28);
    run();
    // Eight bytes of row count, four of row width, then two rows of four floats: the weight and
    // three values.
    EXPECT_EQ(fileSize(directory.file("run.feature")), 8 + 4 + 2 * 16);
    const ByteBuffer feature = *readWholeFile(directory.file("run.feature"));
    ByteCursor cursor(feature, "feature");
    EXPECT_EQ(readI64(cursor), 2);
    EXPECT_EQ(readI32(cursor), 4);
    // The last column is 1 for the labelled pair 1, 2 and 0 for the other.
    EXPECT_EQ(testing::readText(directory.file("run.info")), "1,2,1\n3,4,0\n");
}

TEST_F(FeatureExportTest, ShortRecordsArePaddedAndReported) {
    // The first record sets the width at four floats, so the second, with a weight and two values,
    // is one short.
    writeScores({{1, 2, 0.5f, {0.1f, 0.2f, 0.3f}}, {3, 4, 0.25f, {1, 2}}, {5, 6, 1, {1, 2, 3, 4}}});
    const std::string out = run();
    EXPECT_NE(out.find("ERROR! size does not match, at loop:1(2 vs 4)"), std::string::npos) << out;
    const ByteBuffer feature = *readWholeFile(directory.file("run.feature"));
    float last;
    // Skips the 12-byte header, the 16 bytes of the first row and three floats of the second.
    // memcpy reads the float without relying on the buffer's alignment.
    std::memcpy(&last, feature.data() + 12 + 16 + 12, sizeof(float));
    EXPECT_EQ(last, 0.0f);  // the second row's fourth float is padding
}

TEST_F(FeatureExportTest, RefusesWhatCannotBeExported) {
    writeScores({});
    EXPECT_THROW(run(), Failure);  // no records
    // A plain record ends after the two ids and the score, so it has no values to export.
    ByteBuffer plain;
    appendI64(plain, 1);
    appendI32(plain, 1);
    appendI32(plain, 2);
    appendF32(plain, 0.5f);
    testing::writeBytes(parameters.score, plain);
    EXPECT_THROW(run(), Failure);  // a plain score file
    parameters.score = directory.file("missing");
    EXPECT_THROW(run(), Failure);
}

}  // namespace
}  // namespace lodmatch
