/*
 * Runs the default pipeline several times over one folder and checks which stages are skipped. A
 * stage's output decides this: if .align, .block or .score exists, that stage is passed over,
 * whereas a complete run makes the configuration and the result anew. So the tests steer a run by
 * deleting, damaging or replacing files between calls of `run`, and recognise a skipped stage by
 * an unchanged modification time.
 */
#include "app/default_pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/failure.h"
#include "blocking/block_file.h"
#include "repository/repository_writer.h"
#include "tests/support/capture_output.h"
#include "tests/support/repository_fixture.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

namespace fs = std::filesystem;

struct DefaultPipelineTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    SystemParameters parameters;
    std::string stem;

    void SetUp() override {
        // Same size and same seed, so both sides hold identical records and the expected links are
        // known.
        writeRepository(directory.file("s"), testing::syntheticRepository(60, 1));
        writeRepository(directory.file("t"), testing::syntheticRepository(60, 1));
        parameters.src = directory.file("s");
        parameters.trg = directory.file("t");
        parameters.output = directory.path() + "/";
        parameters.temp = directory.path() + "/";
        parameters.name = "run";
        stem = directory.file("run");
    }
    void run() {
        testing::capturedOutput([&] { runDefaultPipeline(parameters); });
    }
    fs::file_time_type modified(const std::string& suffix) {
        return fs::last_write_time(stem + suffix);
    }
};

TEST_F(DefaultPipelineTest, SecondRunReusesAlignBlockAndScore) {
    run();
    for (const char* suffix : {".align", ".block", ".config.default", ".score", ".result"}) {
        EXPECT_TRUE(fileExists(stem + suffix)) << suffix;
    }
    // Identical repositories: every subject is linked to itself.
    EXPECT_NE(testing::readText(stem + ".result").find("0\t0\t"), std::string::npos);
    const auto align = modified(".align");
    const auto block = modified(".block");
    const auto score = modified(".score");
    const std::string result = testing::readText(stem + ".result");
    // Stale stand-ins show whether the configuration and the result are rebuilt.
    testing::writeText(stem + ".result", "stale");
    testing::writeText(stem + ".config.default", "stale");
    run();
    EXPECT_EQ(modified(".align"), align);
    EXPECT_EQ(modified(".block"), block);
    EXPECT_EQ(modified(".score"), score);
    EXPECT_EQ(testing::readText(stem + ".result"), result);
    // 136 bytes, where the stale text had 5.
    EXPECT_EQ(fileSize(stem + ".config.default"), 116 + 16 + 4);

    // Without the score file, scoring runs again from the existing alignment and blocks.
    fs::remove(stem + ".score");
    run();
    EXPECT_EQ(modified(".block"), block);
    EXPECT_TRUE(fileExists(stem + ".score"));
}

TEST_F(DefaultPipelineTest, CommandLineFilesDoNotReplaceTheStagesOwn) {
    parameters.align = directory.file("other.align");  // does not exist: never read
    run();
    EXPECT_TRUE(fileExists(stem + ".align"));
}

TEST_F(DefaultPipelineTest, InterruptedStageLeavesNoFileToSkip) {
    run();
    // With the score file in place the next run would skip scoring and never read the damaged
    // blocks.
    fs::remove(stem + ".score");
    // A block file that promises more pairs than it holds makes scoring fail half way.
    std::vector<PairKey> keys = readBlockKeys(stem + ".block");
    // A block file is an 8-byte pair count followed by the keys; 40000 is added to the count
    // alone.
    ByteBuffer damaged;
    appendI64(damaged, static_cast<int64_t>(keys.size()) + 40000);
    appendBytes(damaged, keys.data(), keys.size() * sizeof(PairKey));
    testing::writeBytes(stem + ".block", damaged);
    EXPECT_THROW(run(), Failure);
    EXPECT_FALSE(fileExists(stem + ".score"));
    // The failed stage leaves no temporary file behind either.
    for (const auto& entry : fs::directory_iterator(directory.path())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
    // The damaged file would count as done and fail scoring again; once it is removed, blocking
    // rebuilds it.
    fs::remove(stem + ".block");
    run();
    EXPECT_TRUE(fileExists(stem + ".score"));
}

TEST_F(DefaultPipelineTest, DirectoryNamedLikeTheBlockFileCountsAsDone) {
    run();
    fs::remove(stem + ".block");
    fs::create_directory(stem + ".block");
    // Needed for the failure: with a score file present, scoring would be skipped and the
    // directory never read.
    fs::remove(stem + ".score");
    EXPECT_THROW(run(), Failure);  // blocking skipped; scoring cannot read a directory
}

}  // namespace
}  // namespace lodmatch
