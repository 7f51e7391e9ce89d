// The progress line of a long build on standard error: triples read and the share of the input
// bytes consumed, rewritten in place at most twice a second. Quiet when standard error is not
// a terminal, so logs and pipes get no carriage returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace lodmatch {

class BuildProgress {
  public:
    // `totalBytes`: the size of every input together (compressed bytes for compressed files).
    // `shown`: whether to print; by default, whether standard error is a terminal.
    explicit BuildProgress(int64_t totalBytes, bool shown);
    explicit BuildProgress(int64_t totalBytes);
    ~BuildProgress();
    BuildProgress(const BuildProgress&) = delete;
    BuildProgress& operator=(const BuildProgress&) = delete;

    // Records the bytes consumed and the triples read so far; prints when due.
    void update(int64_t bytes, int64_t triples);

  private:
    void print();

    int64_t totalBytes_;
    bool shown_;
    bool printed_ = false;
    int64_t bytes_ = 0;
    int64_t triples_ = 0;
    std::chrono::steady_clock::time_point lastPrint_{};
};

}  // namespace lodmatch
