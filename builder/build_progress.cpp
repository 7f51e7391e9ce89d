/*
 * Keeps the latest byte and triple counts of a build and redraws one line on standard error from
 * them. Updates are recorded even when nothing is printed, so the final line shows the last
 * values.
 */
#include "builder/build_progress.h"

#include <unistd.h>

#include <algorithm>

namespace lodmatch {

BuildProgress::BuildProgress(int64_t totalBytes, bool shown)
    : totalBytes_(totalBytes), shown_(shown) {}

BuildProgress::BuildProgress(int64_t totalBytes)
    : BuildProgress(totalBytes, ::isatty(STDERR_FILENO) == 1) {}

// Prints once more because the time limit may have held back the last update; if no line was ever
// shown, nothing is written.
BuildProgress::~BuildProgress() {
    if (!printed_) return;
    print();
    std::fputc('\n', stderr);
}

void BuildProgress::update(int64_t bytes, int64_t triples) {
    bytes_ = std::max(bytes_, bytes);
    triples_ = triples;
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (printed_ && now - lastPrint_ < std::chrono::milliseconds(500)) return;
    lastPrint_ = now;
    print();
}

void BuildProgress::print() {
    // With 50 of 200 MB read this gives 25.0. Bytes beyond the total are capped at 100%, and an
    // empty input counts as complete.
    const double share = totalBytes_ > 0
                             ? 100.0 * static_cast<double>(std::min(bytes_, totalBytes_)) /
                                   static_cast<double>(totalBytes_)
                             : 100.0;
    std::fprintf(stderr, "\rreading: %lld triples, %.1f%% of %.1f MB   ",
                 static_cast<long long>(triples_), share, static_cast<double>(totalBytes_) / 1e6);
    std::fflush(stderr);
    printed_ = true;
}

}  // namespace lodmatch
