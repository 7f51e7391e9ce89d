/*
 * Passes explicit times to the progress counter and captures its output, so nothing depends on the
 * real clock. The first step on an idle state sets the total; the step that reaches it returns 1,
 * ends the line and makes the state idle again.
 */
#include "base/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lodmatch {
namespace {

TEST(FormatDuration, DaysHoursMinutesSeconds) {
    // 93784 is 86400 + 2 x 3600 + 3 x 60 + 4, hence 1.02:03:04.
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "0.00:00:00"},     {59, "0.00:00:59"},   {86400, "1.00:00:00"},
        {93784, "1.02:03:04"}, {3600, "0.01:00:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(formatDuration(seconds), text);
}

const std::string cleared = "\r" + std::string(79, ' ') + "\r";

TEST(Progress, CountsItemsToCompletion) {
    ProgressState state;
    std::ostringstream console;
    EXPECT_EQ(progressStep(state, 4, 100, console), 0);
    EXPECT_EQ(console.str(), cleared + "\r0/4 (0%) | 0.00:00:00 | 0.00:00:00");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(progressStep(state, 1, 100, console), 0);
    console.str("");
    EXPECT_EQ(progressStep(state, 1, 100, console), 1);
    EXPECT_EQ(console.str(), cleared + "\r4/4 (100%) | 0.00:00:00 | 0.00:00:00\n");
    EXPECT_EQ(state.total, 0);

    // Idle again: progress(1) starts a one-item progress that the next call completes.
    EXPECT_EQ(progressStep(state, 1, 200, console), 0);
    EXPECT_EQ(progressStep(state, 1, 200, console), 1);
}

TEST(Progress, ShowsPercentageAndTimeLeftAtMostOncePerSecond) {
    ProgressState state;
    std::ostringstream console;
    progressStep(state, 1000, 100, console);
    console.str("");
    progressStep(state, 500, 102, console);
    // Half the items took 2 seconds, so the other half is expected to take 2 more.
    EXPECT_EQ(console.str(), "\r500/1000 (50.00%) | 0.00:00:02 | 0.00:00:02");

    console.str("");
    progressStep(state, 600, 102, console);  // same second: not printed
    EXPECT_EQ(console.str(), "");
    // The unprinted step before has already moved the percentage from 50 to 60, so this one brings
    // no change.
    progressStep(state, 600, 104, console);  // percentage unchanged: not printed
    EXPECT_EQ(console.str(), "");
    // Steps of 500, 600 and 600 leave 600: they replace the count, whereas a step of 1 adds to it.
    EXPECT_EQ(state.done, 600);
}

TEST(Progress, CountPastTotalNeverFinishes) {
    ProgressState state;
    std::ostringstream console;
    progressStep(state, 10, 0, console);
    EXPECT_EQ(progressStep(state, 11, 5, console), 0);
    EXPECT_EQ(state.total, 10);
}

}  // namespace
}  // namespace lodmatch
