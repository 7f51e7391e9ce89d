#include "base/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/failure.h"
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

}  // namespace
}  // namespace lodmatch
