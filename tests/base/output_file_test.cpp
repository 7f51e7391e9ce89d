#include "base/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/failure.h"
#include "base/temporary_files.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

std::size_t entryCount(const std::string& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) {
        ++count;
    }
    return count;
}

TEST(OutputFile, AppearsOnlyWhenCommitted) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("out.bin");
    {
        OutputFile file(path);
        file.write("abc", 3);
        EXPECT_FALSE(fileExists(path));
        file.commit();
    }
    EXPECT_EQ(testing::readText(path), "abc");
    EXPECT_EQ(entryCount(directory.path()), 1u);
}

// Bytes of other files go in between the stream's writes, in order; a source shorter than
// the range asked for fails, and the file does not appear.
TEST(OutputFile, AppendsRangesOfOtherFiles) {
    testing::TemporaryDirectory directory;
    const std::string first = directory.file("first");
    const std::string second = directory.file("second");
    testing::writeText(first, "HEADabcdef");
    testing::writeText(second, "HEADxyz");
    const std::string path = directory.file("joined");
    {
        OutputFile file(path);
        file.write("<", 1);
        file.appendFileBytes(first, 4, 6);
        file.appendFileBytes(second, 4, 3);
        file.write(">", 1);
        file.commit();
    }
    EXPECT_EQ(testing::readText(path), "<abcdefxyz>");

    const std::string shortened = directory.file("shortened");
    {
        OutputFile file(shortened);
        EXPECT_THROW(file.appendFileBytes(second, 4, 10), Failure);
    }
    EXPECT_FALSE(fileExists(shortened));
}

// A file continued from another keeps its bytes, gets what is written after them, and can
// have bytes overwritten in place; the other file is gone once it is taken over, and comes
// back as it was when the continuation is abandoned.
TEST(OutputFile, ContinuesAnExistingFile) {
    testing::TemporaryDirectory directory;
    const std::string part = directory.file("part");
    const std::string extra = directory.file("extra");
    testing::writeText(part, "0000abc");
    testing::writeText(extra, "HEADxyz");
    const std::string path = directory.file("whole");
    {
        OutputFile file(path, part);
        EXPECT_FALSE(fileExists(part));
        file.appendFileBytes(extra, 4, 3);
        file.write("!", 1);
        file.overwrite(0, "0006", 4);
        file.commit();
    }
    EXPECT_EQ(testing::readText(path), "0006abcxyz!");

    // Abandoned after writing on and over it, and after a failed commit: the part comes back
    // under its own name with its own bytes.
    testing::writeText(part, "0000abc");
    {
        OutputFile file(directory.file("abandoned"), part);
        file.appendFileBytes(extra, 0, 7);
        file.overwrite(0, "9", 1);
        file.write("d", 1);
        file.overwrite(1, "99", 2);
    }
    EXPECT_FALSE(fileExists(directory.file("abandoned")));
    EXPECT_EQ(testing::readText(part), "0000abc");
    std::filesystem::create_directories(directory.file("taken") + "/in-the-way");
    {
        OutputFile file(directory.file("taken"), part);
        file.overwrite(0, "0006", 4);
        EXPECT_THROW(file.commit(), Failure);
    }
    EXPECT_EQ(testing::readText(part), "0000abc");
    EXPECT_EQ(entryCount(directory.path()), 4u);  // whole, extra, part and taken
    EXPECT_THROW(OutputFile(directory.file("other"), directory.file("missing")), Failure);
    EXPECT_EQ(entryCount(directory.path()), 4u);
}

TEST(OutputFile, AbandonedFileLeavesNothingAndKeepsTheOldOne) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("out.bin");
    testing::writeText(path, "old");
    {
        OutputFile file(path);
        file.write("partial", 7);
    }  // destroyed without commit, as when a job fails half way
    EXPECT_EQ(testing::readText(path), "old");
    EXPECT_EQ(entryCount(directory.path()), 1u);
}

TEST(OutputFile, UnwritableDirectoryFails) {
    testing::TemporaryDirectory directory;
    EXPECT_THROW(OutputFile(directory.file("no/such/dir/file")), Failure);
}

TEST(OutputFile, FailedWriteIsReportedAtCommit) {
    testing::TemporaryDirectory directory;
    OutputFile file(directory.file("x"));
    file.stream().setstate(std::ios::badbit);
    EXPECT_THROW(file.commit(), Failure);
    EXPECT_FALSE(fileExists(directory.file("x")));
}

TEST(OutputFile, PlantedLinksNeverRedirectTheOutput) {
    testing::TemporaryDirectory directory;
    const std::string victim = directory.file("victim");
    testing::writeText(victim, "precious");
    const std::string path = directory.file("out.align");
    // Links at the final name and at the names an earlier scheme predicted.
    std::filesystem::create_symlink(victim, path);
    std::filesystem::create_symlink(victim, path + ".tmp" + std::to_string(::getpid()));
    {
        OutputFile file(path);
        file.write("new", 3);
        file.commit();
    }
    EXPECT_EQ(testing::readText(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(testing::readText(path), "new");
}

TEST(TemporaryFiles, OnlyLeftoversOfGoneProcessesAreRemoved) {
    testing::TemporaryDirectory directory;
    const std::string own = std::to_string(::getpid());
    // 4194305 is above Linux's largest pid: no such process can exist.
    const std::vector<std::pair<std::string, bool>> entries = {
        {"run.align.tmp4194305.abcdef", true},
        {"run_05_0.80_0.20_000.tmp4194305.abcdef", true},
        {"run.score.tmp" + own + ".abcdef", false},  // a live process: this one
        {"other.align.tmp4194305.abcdef", false},    // another stem
        {"run.align", false},
        {"run.tmpfile", false},
    };
    for (const auto& [name, _] : entries) testing::writeText(directory.file(name), "x");
    const std::vector<std::string> removed =
        removeStaleTemporaries(directory.path(), {"run.", "run_"});
    EXPECT_EQ(removed.size(), 2u);
    for (const auto& [name, gone] : entries) {
        EXPECT_EQ(fileExists(directory.file(name)), !gone) << name;
    }
}

}  // namespace
}  // namespace lodmatch
