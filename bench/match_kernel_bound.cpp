// The kernel-only bound of match, measured on a real run: scores a block file as
// `lodmatch job=match` does, on one thread, and prints the CPU seconds of the whole run and of
// scoring the pairs alone (the similarity kernels over entries already loaded, with the
// fetching ahead that scoring does), each as pairs per second, and how many times the
// kernels' rate the whole run's is.
// Usage: match_kernel_bound src=S trg=T align=A block=B config=C output=DIR/ name=N
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "base/command_line.h"
#include "base/failure.h"
#include "blocking/block_reader.h"
#include "matching/matching_job.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lodmatch;
    try {
        SystemParameters parameters = parseSystemParameters(parseCommandLine(argc, argv));
        parameters.thread = 1;
        std::filesystem::create_directories(parameters.output);
        const int64_t pairs = BlockReader(parameters.block).pairCount();
        ScoringTimes times;
        const double start = cpuSeconds();
        runMatching(parameters, {}, &times);
        const double whole = cpuSeconds() - start;
        std::printf("match, one thread: %.2f CPU s, %.2f M pairs per CPU s\n", whole,
                    static_cast<double>(pairs) / whole / 1e6);
        std::printf("kernels alone:     %.2f s, %.2f M pairs per s\n", times.scoring,
                    static_cast<double>(pairs) / times.scoring / 1e6);
        std::printf(
            "beside them:       %.2f s loading entries, %.2f s writing, %.2f s the rest "
            "(opening, numbering tokens, idf tables)\n",
            times.loading, times.writing, whole - times.scoring - times.loading - times.writing);
        std::printf("match takes %.2f times the kernels' time\n", whole / times.scoring);
        return 0;
    } catch (const Failure& failure) {
        std::cerr << "match_kernel_bound: " << failure.what() << std::endl;
        return failure.exitCode();
    }
}
