/*
 * Drives the program through runProgram with short command lines and checks exit code, standard
 * output and error text. `run` builds the argument array and captures both streams; most messages
 * are compared word for word, so a change of wording in the program has to be repeated here.
 * Together the tests fix an order of checks: options first, then the lock on the output stem, then
 * the input files.
 */
#include "app/job_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/failure.h"
#include "base/output_lock.h"
#include "base/run_log.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

// `argv` points into the strings of `words`, so the program name is inserted before the pointers
// are taken and `words` is not touched after. GoogleTest allows one capture per stream at a time,
// so calls must not nest.
RunResult run(std::vector<std::string> words) {
    words.insert(words.begin(), "lodmatch");
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = runProgram(static_cast<int>(argv.size()), argv.data());
    RunResult result{code, ::testing::internal::GetCapturedStdout(),
                     ::testing::internal::GetCapturedStderr()};
    return result;
}

// True for the label followed by exactly 14 digits and nothing else: "Start: " has 7 characters,
// so its line has 21.
bool isFrameLine(const std::string& line, const std::string& label) {
    return line.size() == label.size() + 14 && line.rfind(label, 0) == 0 &&
           line.find_first_not_of("0123456789", label.size()) == std::string::npos;
}

TEST(RunProgram, LearnblockPrintsOnlyStartAndFinish) {
    testing::TemporaryDirectory directory;
    const RunResult result = run({"job=learnblock", "log=" + directory.file("run.txt")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = splitTokens(result.out, "\n");
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_TRUE(isFrameLine(lines[0], "Start: ")) << lines[0];
    EXPECT_TRUE(isFrameLine(lines[1], "Finish: ")) << lines[1];
    // Splitting drops the line ends, so the closing newline is checked on the whole output.
    EXPECT_EQ(result.out.back(), '\n');
}

TEST(RunProgram, UsageErrorsAndHelp) {
    struct Case {
        std::vector<std::string> words;
        int exitCode;
        std::string outStart;
        std::string err;
    };
    // The order is part of the message, so a new job must be added here at the place where the
    // program lists it.
    const std::string known =
        "align, block, match, filter, split, collect, clink, clearn, learnblock, default, ser, "
        "auto, learn, report, merge";
    // Job names are case-sensitive: "Match" is unknown though "match" is listed. No words at all
    // and words without a job both print the usage with exit code 2, whereas asking for help
    // prints it with 0.
    const std::vector<Case> cases = {
        {{"job=Match"}, 2, "", "lodmatch: job: Match: unknown (known jobs: " + known + ")\n"},
        {{"job=align", "src=a", "src=b"},
         2,
         "",
         "lodmatch: option: src: given twice (name several values once, separated by commas)\n"},
        {{}, 2, "usage: lodmatch", ""},
        {{"name=x"}, 2, "usage: lodmatch", ""},
        {{"help"}, 0, "usage: lodmatch", ""},
        {{"job=help"}, 0, "usage: lodmatch", ""},
    };
    for (const Case& c : cases) {
        const RunResult result = run(c.words);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out.substr(0, c.outStart.size()), c.outStart);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(RunProgram, MissingInputIsAnErrorNotASilentSuccess) {
    testing::TemporaryDirectory directory;
    const RunResult result =
        run({"job=ser", "score=" + directory.file("none.score"),
             "label=" + directory.file("none.labels"), "output=" + directory.path(),
             "log=" + directory.file("run.txt")});
    // Both inputs are missing; the score file is the one reported, and the absent finish line
    // shows that the run stopped there.
    EXPECT_EQ(result.exitCode, exitDataError);
    EXPECT_EQ(result.err, "lodmatch: " + directory.file("none.score") + ": no such file\n");
    EXPECT_EQ(result.out.find("Finish:"), std::string::npos);
}

// Each job names the first option it cannot run without, before it writes anything.
TEST(RunProgram, MissingRequiredOptionsAreNamed) {
    testing::TemporaryDirectory directory;
    // The log lies outside "out", so that folder appears only if a job made it.
    const std::string log = "log=" + directory.file("run.txt");
    const std::string output = "output=" + directory.file("out");
    // Most rows leave out a required option and expect it to be named. The `job=collect` rows need
    // one input of several, and a label once block or result is chosen. The last three rows have
    // their options but a value out of range.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"job=align", "src=a"}, "option: trg: is required by job=align"},
        {{"job=block", "src=a", "trg=b"}, "option: align: is required by job=block"},
        {{"job=match", "src=a", "trg=b", "align=x", "block=y"},
         "option: config: is required by job=match"},
        {{"job=filter"}, "option: score: is required by job=filter"},
        {{"job=split", "src=a"}, "option: label: is required by job=split"},
        {{"job=clearn", "split=s", "label=l", "align=a"},
         "option: algorithm: is required by job=clearn"},
        {{"job=default", "trg=b"}, "option: src: is required by job=default"},
        {{"job=ser", "score=s"}, "option: label: is required by job=ser"},
        {{"job=collect"},
         "option: block, result, config, align or detail: one is required by job=collect"},
        {{"job=collect", "result=r"},
         "option: label: is required by job=collect with block= or result="},
        {{"job=default", "src=a", "trg=b", "thread=0"}, "thread: 0: must be at least 1"},
        {{"job=default", "src=a", "trg=b", "alpha=2"}, "alpha: 2: must be a number from 0 to 1"},
        {{"job=split", "src=a", "label=l", "training=1.5"},
         "training: 1.5: must be a number from 0 to 1"},
    };
    for (const auto& [words, message] : cases) {
        std::vector<std::string> all = words;
        all.push_back(log);
        all.push_back(output);
        const RunResult result = run(all);
        EXPECT_EQ(result.exitCode, exitUsageError) << words[0];
        EXPECT_EQ(result.err, "lodmatch: " + message + "\n");
    }
    EXPECT_FALSE(
        std::filesystem::exists(directory.file("out")));  // nothing written, not even the folder
}

// A directory where a file is expected is named as such, whichever job reads it.
TEST(RunProgram, DirectoryAsAFileInputIsAnError) {
    testing::TemporaryDirectory directory;
    const std::string folder = directory.file("folder");
    std::filesystem::create_directories(folder);
    // Within a row the inputs all name the same folder, so the message is the same whichever of
    // them the job opens first.
    const std::vector<std::vector<std::string>> cases = {
        {"job=filter", "score=" + folder},
        {"job=filter", "score=" + folder, "config=" + folder},
        {"job=ser", "score=" + folder, "label=" + folder},
        {"job=collect", "block=" + folder, "label=" + folder},
        {"job=collect", "result=" + folder, "label=" + folder},
        {"job=collect", "config=" + folder},
        {"job=collect", "align=" + folder},
        {"job=collect", "detail=" + folder},
        {"job=match", "src=" + folder, "trg=" + folder, "align=" + folder, "block=" + folder,
         "config=" + folder},
        {"job=clearn", "split=" + folder, "label=" + folder, "align=" + folder, "algorithm=naive"},
    };
    for (std::vector<std::string> words : cases) {
        words.push_back("log=" + directory.file("run.txt"));
        words.push_back("output=" + directory.file("out"));
        const RunResult result = run(words);
        EXPECT_EQ(result.exitCode, exitDataError) << words[0] << " " << words[1];
        EXPECT_NE(result.err.find(folder + ": is a directory, not a file"), std::string::npos)
            << result.err;
    }
}

TEST(RunProgram, UnwritableLogIsAnError) {
    testing::TemporaryDirectory directory;
    // The log path is the temporary folder itself, which cannot be opened for writing. The message
    // ends in the system's own text for that error.
    const RunResult result = run({"job=learnblock", "log=" + directory.path()});
    EXPECT_EQ(result.exitCode, exitDataError);
    EXPECT_EQ(result.err,
              "lodmatch: log: " + directory.path() + ": cannot open the run log: Is a directory\n");
}

TEST(RunProgram, SecondRunOnALockedStemIsRefused) {
    testing::TemporaryDirectory directory;
    const OutputLock held(directory.file("run"));
    // The inputs a and b are mere names, yet the error is about the lock: it is taken before the
    // inputs are opened. `output` has no closing slash, and the stem still comes out as the
    // folder, a slash and "run".
    const RunResult result = run({"job=align", "src=a", "trg=b", "output=" + directory.path(),
                                  "name=run", "log=" + directory.file("run.txt")});
    EXPECT_EQ(result.exitCode, exitDataError);
    EXPECT_EQ(result.err, "lodmatch: " + directory.file("run") +
                              ": another run is writing to this output stem (" +
                              directory.file("run.lock") + ")\n");
}

TEST(RunProgram, LogIsAppendedAcrossRunsAndOutputDirectoryCreated) {
    testing::TemporaryDirectory directory;
    const std::string log = directory.file("run.txt");
    const std::string output = directory.file("new/nested");
    testing::writeText(log, "earlier\n");
    // The nested folder does not exist yet; both of its levels have to be created.
    EXPECT_EQ(run({"job=learnblock", "log=" + log, "output=" + output}).exitCode, 0);
    EXPECT_EQ(run({"job=learnblock", "log=" + log}).exitCode, 0);
    // The two runs above put nothing in the log, as the final text shows, so one line is written
    // directly to prove that opening appends.
    openRunLog(log);
    writeLogOnly("appended");
    closeRunLog();
    EXPECT_EQ(testing::readText(log), "earlier\nappended\n");  // never truncated
    EXPECT_TRUE(std::filesystem::is_directory(output));
}

}  // namespace
}  // namespace lodmatch
