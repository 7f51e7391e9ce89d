/*
 * Builds repositories from generated N-Triples under a small memory budget and checks that
 * spilling to disk changes neither the result nor what is left behind. One test builds the same
 * input twice, roomy then tiny, and compares the two output trees byte by byte in both directions.
 * The other ends the input with a malformed line and checks that the failed build cleans up.
 * Builds go through quietBuild, which swallows the printed output and clears the token dictionary
 * after a successful build.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/failure.h"
#include "builder/repository_builder.h"
#include "repository/token_dictionary.h"
#include "tests/support/capture_output.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// People with names and streets drawn from a few syllables (so tokens repeat across items),
// numbers, dates, class and IRI objects, and addresses on blank nodes that expansion reaches.
std::string generatedPeople(int people) {
    const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vo", "zi", "pe", "do"};
    std::string text;
    for (int i = 0; i < people; ++i) {
        const std::string s = "<http://ex.org/p" + std::to_string(i) + ">";
        std::string name;
        // A name has two to four words of two syllables each. Person 12 gets two: indexes 84 % 10
        // = 4 and 1 give "rulo", then 87 % 10 = 7 and 2 give "zimi".
        for (int part = 0; part < 2 + i % 3; ++part) {
            if (part) name += ' ';
            name += syllables[(i * 7 + part * 3) % 10];
            name += syllables[(i / 10 + part) % 10];
        }
        text += s + " <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://ex.org/Person> .\n";
        text += s + " <http://ex.org/name> \"" + name + "\" .\n";
        text += s + " <http://ex.org/age> \"" + std::to_string(20 + i % 60) + "\" .\n";
        text += s + " <http://ex.org/income> \"" + std::to_string(i % 997) + ".5\" .\n";
        // 10 + i % 90 stays within 10 to 99, so the year has four digits, from 1910 to 1999.
        text += s + " <http://ex.org/born> \"19" + std::to_string(10 + i % 90) +
                "-01-01\"^^<http://www.w3.org/2001/XMLSchema#date> .\n";
        text += s + " <http://ex.org/city> <http://ex.org/city" + std::to_string(i % 40) + "> .\n";
        text += s + " <http://ex.org/address> _:a" + std::to_string(i) + " .\n";
        text += "_:a" + std::to_string(i) + " <http://ex.org/street> \"" + std::to_string(i % 300) +
                " " + syllables[i % 10] + "ne Road\" .\n";
    }
    return text;
}

// Checks one direction only: a file that exists just in b goes unnoticed, so callers that want
// equal trees call it twice with the arguments swapped. A missing counterpart ends this call but
// not the calling test, because ASSERT_TRUE returns from the helper.
void expectSameFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(a)) {
        if (!entry.is_regular_file()) continue;
        const std::filesystem::path other = b / std::filesystem::relative(entry.path(), a);
        ASSERT_TRUE(std::filesystem::exists(other)) << other;
        EXPECT_EQ(testing::readText(entry.path().string()), testing::readText(other.string()))
            << other;
        ++files;
    }
    // Without a minimum count, an empty tree would pass as equal.
    EXPECT_GT(files, 10u);
}

BuildSummary quietBuild(const BuildOptions& options) {
    BuildSummary summary;
    testing::capturedOutput([&] { summary = buildRepository(options); });
    // The dictionary is shared by the builds of this process, so it is emptied before the next
    // build is compared with this one.
    clearTokenDictionary();
    return summary;
}

// A budget far below what the build needs puts nearly every array in the spill file, which is
// trimmed again and again while the build runs; the repository is the same to the byte.
TEST(SpillBuild, TinyBudgetWritesTheSameRepository) {
    testing::TemporaryDirectory directory;
    BuildOptions options;
    options.inputs = {directory.file("people.nt")};
    testing::writeText(options.inputs[0], generatedPeople(3000));
    options.expand = 2;
    options.output = directory.file("roomy");
    // The memory option keeps its default here, which makes this the build without spilling that
    // the second one is measured against.
    EXPECT_EQ(quietBuild(options).bytesSpilled, 0);
    options.output = directory.file("tiny");
    options.memory = 64 << 10;
    options.temp = directory.file("spill");
    std::filesystem::create_directory(options.temp);
    // Proves that the 65536-byte budget really forced a spill; otherwise the comparison below
    // would show nothing about it.
    EXPECT_GT(quietBuild(options).bytesSpilled, 0);
    expectSameFiles(directory.file("roomy"), directory.file("tiny"));
    expectSameFiles(directory.file("tiny"), directory.file("roomy"));
    EXPECT_TRUE(std::filesystem::is_empty(options.temp));
}

TEST(SpillBuild, FailureLeavesNoSpillFileAndNoRepository) {
    testing::TemporaryDirectory directory;
    BuildOptions options;
    options.inputs = {directory.file("people.nt")};
    // The bad line follows 16000 good statements, eight for each of 2000 people, so the input is
    // large as well as broken.
    testing::writeText(options.inputs[0], generatedPeople(2000) + "<http://ex.org/x> oops\n");
    options.output = directory.file("repo");
    options.memory = 64 << 10;
    options.temp = directory.file("spill");
    std::filesystem::create_directory(options.temp);
    EXPECT_THROW(quietBuild(options), Failure);
    EXPECT_TRUE(std::filesystem::is_empty(options.temp));
    EXPECT_FALSE(std::filesystem::exists(options.output));
}

}  // namespace
}  // namespace lodmatch
