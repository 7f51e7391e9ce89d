/*
 * Runs a progress line as a small state machine: a call while total is 0 starts it, later calls
 * move the count, and reaching the total prints a last line and makes it idle again. The time left
 * is extrapolated from the average speed since the start. progress() supplies one static state and
 * the clock; progressStep takes both as arguments.
 */
#include "base/progress.h"

#include <cstdio>
#include <iostream>
#include <mutex>

#include "base/command_line.h"
#include "base/run_log.h"

namespace lodmatch {
namespace {

// Blanks 79 columns and goes back to the first, so a shorter line leaves no tail of a longer one.
const std::string clearLine = "\r" + std::string(79, ' ') + "\r";

// Percentage of `count` truncated to hundredths, with the exact single/double precision steps
// the display has always used so the printed figures stay the same.
float shownPercentage(int64_t count, int64_t total) {
    // 1 of 3 gives about 3333.33, cut to 3333 and shown as 33.33. `total` must not be 0.
    const float x = static_cast<float>(count) * 100.0f / static_cast<float>(total) / 0.01f;
    const auto hundredths = static_cast<int64_t>(x);
    return static_cast<float>(static_cast<double>(hundredths) * 0.01);
}

// Two decimals, without touching the stream's own formatting flags.
std::string fixedTwo(float value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(value));
    return text;
}

}  // namespace

// 93784 seconds hold 26 whole hours, so 1 day and 2 hours; 1563 whole minutes less 26 x 60 leave
// 3, and 4 seconds remain.
std::string formatDuration(int64_t seconds) {
    const int64_t days = seconds / 86400;
    const int64_t hours = seconds / 3600 - 24 * days;
    const int64_t minutes = seconds / 60 - 60 * (seconds / 3600);
    char text[64];
    std::snprintf(text, sizeof(text), "%d.%02d:%02d:%02d", static_cast<int>(days),
                  static_cast<int>(hours), static_cast<int>(minutes),
                  static_cast<int>(seconds % 60));
    return text;
}

int progressStep(ProgressState& state, int64_t n, int64_t clockNow, std::ostream& console) {
    // Starting with n = 0 leaves total at 0, so the state stays idle and the next call starts
    // again.
    if (state.total == 0) {
        state.total = n;
        state.done = 0;
        state.lastPrint = 0;
        console << clearLine << std::flush;
        {
            std::lock_guard lock(consoleLogMutex);
            console << "\r0/" << n << " (0%) | " << formatDuration(0) << " | " << formatDuration(0)
                    << std::flush;
        }
        state.start = clockNow;
        return 0;
    }

    const int64_t count = n == 1 ? state.done + 1 : n;
    const float oldPercentage = shownPercentage(state.done, state.total);
    const float newPercentage = shownPercentage(count, state.total);
    const int64_t elapsed = clockNow - state.start;
    // lastPrint starts at 0, so the first update waits for a full second. The test on `count`
    // keeps the division below from dividing by zero.
    if (newPercentage > oldPercentage && elapsed - state.lastPrint >= 1 && count != 0) {
        // With 50 of 200 done after 30 seconds, (200 / 50 - 1) x 30 gives 90 seconds left.
        const auto left = static_cast<int64_t>(
            (static_cast<double>(static_cast<float>(state.total) / static_cast<float>(count)) - 1) *
            static_cast<double>(elapsed));
        std::lock_guard lock(consoleLogMutex);
        console << "\r" << count << "/" << state.total << " (" << fixedTwo(newPercentage) << "%) | "
                << formatDuration(elapsed) << " | " << formatDuration(left) << std::flush;
        state.lastPrint = elapsed;
    }
    state.done = count;
    // An exact match ends the progress, so a caller that sets the count itself must land on the
    // total.
    if (count == state.total) {
        console << clearLine << std::flush;
        {
            std::lock_guard lock(consoleLogMutex);
            console << "\r" << count << "/" << state.total << " (100%) | "
                    << formatDuration(elapsed) << " | " << formatDuration(0) << std::endl;
        }
        state.total = 0;
        return 1;
    }
    return 0;
}

int progress(int64_t n) {
    static ProgressState state;
    return progressStep(state, n, now(), std::cout);
}

}  // namespace lodmatch
