// The single-line console progress display: "done/total (pct%) | spent | left", rewritten in
// place at most once a second and only when the shown percentage moves.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace lodmatch {

// "%d.%02d:%02d:%02d": days, hours, minutes, seconds. 93784 gives "1.02:03:04".
std::string formatDuration(int64_t seconds);

// State of one running progress; total is 0 when none runs.
struct ProgressState {
    int64_t total = 0;
    int64_t done = 0;
    int64_t start = 0;      // clock reading when the progress started
    int64_t lastPrint = 0;  // elapsed seconds at the last printed update
};

// Advances `state` with the clock reading `clockNow` and prints to `console`.
// Idle: n starts a progress of n items. Running: n == 1 counts one more item, any other n sets
// the count. Returns 1 when this call completed the progress, else 0.
int progressStep(ProgressState& state, int64_t n, int64_t clockNow, std::ostream& console);

// The process-wide display on standard output, read against now(). Main thread only.
int progress(int64_t n);

}  // namespace lodmatch
