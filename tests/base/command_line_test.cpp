/*
 * Feeds word lists to the command-line parser and compares the option maps, then checks the
 * tokenizer and the clock helpers. A word is cut at '=' and empty pieces are dropped: one piece is
 * a key with the value "true", two are key and value, and three are refused. The parser also fills
 * in "startup" and "log" itself, so the tests must allow for both.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/failure.h"

namespace lodmatch {
namespace {

// Puts a program path in front, since the parser takes the first word as "startup". The list is
// taken by value, so the insertion leaves the caller's words alone.
OptionMap parseWords(std::vector<const char*> words) {
    words.insert(words.begin(), "/usr/bin/lodmatch");
    return parseCommandLine(static_cast<int>(words.size()), words.data());
}

struct ParseCase {
    std::vector<const char*> words;
    OptionMap expected;  // besides "startup" and, unless given, "log"
};

TEST(ParseCommandLine, StoresIgnoresAndReplacesWords) {
    const std::vector<ParseCase> cases = {
        {{"Job=Align"}, {{"job", "Align"}}},  // key lowered, value kept
        {{"detail"}, {{"detail", "true"}}},   // bare key
        {{"=x"}, {{"x", "true"}}},
        {{"x="}, {{"x", "true"}}},
        {{"x==y"}, {{"x", "y"}}},
        {{"", "==="}, {}},                          // no piece: ignored
        {{"startup=mine"}, {{"startup", "mine"}}},  // replaces the program path
    };
    for (const ParseCase& c : cases) {
        OptionMap options = parseWords(c.words);
        OptionMap expected = c.expected;
        // try_emplace leaves an existing entry alone, so the "startup=mine" case keeps its own
        // expectation.
        expected.try_emplace("startup", "/usr/bin/lodmatch");
        // Must come before options["log"], which would create a missing key and hide its absence.
        // The value is then copied from the result because it depends on the time of the run.
        ASSERT_TRUE(options.contains("log"));
        expected.try_emplace("log", options["log"]);
        EXPECT_EQ(options, expected) << "first word: " << (c.words.empty() ? "" : c.words[0]);
    }
}

TEST(ParseCommandLine, RefusesWhatItWouldOtherwiseDrop) {
    const std::vector<std::vector<const char*>> cases = {
        {"name=a=b"},                   // a value holding '='
        {"name=a", "name=b"},           // a key given twice
        {"output=Out", "OUTPUT=out2"},  // twice in another case
        {"in=a.nt", "in=b.nt"},
    };
    for (const auto& words : cases) {
        try {
            parseWords(words);
            ADD_FAILURE() << "accepted " << words[0];
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.exitCode(), exitUsageError) << words[0];
        }
    }
}

TEST(ParseCommandLine, DefaultLogIsTimestampDotTxt) {
    OptionMap options = parseWords({});
    EXPECT_EQ(options.size(), 2u);
    const std::string& log = options["log"];
    // Fourteen digits and the four characters of ".txt"; the first non-digit is therefore the dot
    // at index 14.
    ASSERT_EQ(log.size(), 18u);
    EXPECT_EQ(log.substr(14), ".txt");
    EXPECT_EQ(log.find_first_not_of("0123456789"), 14u);

    EXPECT_EQ(parseWords({"log="})["log"], "true");
    EXPECT_EQ(parseWords({"LOG=run.txt"})["log"], "run.txt");
}

TEST(SplitTokens, DropsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    // The second text is a set of single delimiters, not a sequence: " \t" cuts at a blank or at a
    // tab.
    const std::vector<std::tuple<std::string, std::string, Pieces>> cases = {
        {"a=b", "=", {"a", "b"}}, {"==a===b==", "=", {"a", "b"}},     {"", "=", {}},
        {"===", "=", {}},         {"a b\tc", " \t", {"a", "b", "c"}}, {"abc", "=", {"abc"}},
    };
    for (const auto& [text, delimiters, expected] : cases) {
        EXPECT_EQ(splitTokens(text, delimiters), expected) << text;
    }
}

TEST(Clock, TimestampHasFourteenDigitsAndNowAdvances) {
    const std::string stamp = timestamp();
    EXPECT_EQ(stamp.size(), 14u);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_GT(now(), 1600000000);
}

}  // namespace
}  // namespace lodmatch
