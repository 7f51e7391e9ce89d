/*
 * Splits work over threads in three ways: one call a thread, even contiguous shares, or small
 * pieces taken on demand. The latter two choose a thread count, hand a lambda to runOnThreads and
 * leave starting, joining and exception passing to it. That call blocks until the workers have
 * ended, so the lambdas can capture locals by reference.
 */
#include "base/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/failure.h"

namespace lodmatch {

void runOnThreads(int32_t count, const std::function<void(int32_t index)>& body) {
    if (count == 1) {
        body(0);
        return;
    }
    // One slot per index, sized before a thread starts: workers write different elements, so no
    // lock is needed, and join makes the writes visible here.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    std::string startFailure;
    for (int32_t i = 0; i < count; ++i) {
        try {
            threads.emplace_back([&, i] {
                try {
                    body(i);
                } catch (...) {
                    failures[static_cast<std::size_t>(i)] = std::current_exception();
                }
            });
        } catch (const std::system_error& error) {
            // Threads already running must still be joined, since destroying a joinable
            // std::thread ends the process; the failure is kept and reported after the join.
            startFailure = error.what();
            break;
        }
    }
    for (std::thread& thread : threads) thread.join();
    if (!startFailure.empty()) {
        failData("thread", std::to_string(count),
                 "cannot start thread " + std::to_string(threads.size() + 1) + ": " + startFailure);
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

void runOverShares(
    std::size_t count, int32_t threads,
    const std::function<void(std::size_t begin, std::size_t end, int32_t share)>& body,
    std::size_t grain) {
    // With 10,000 items, grain 4,096 and 8 threads, 10,000 / 4,096 gives 2 shares: [0, 5000) and
    // [5000, 10000).
    const auto shares = static_cast<int32_t>(
        std::clamp<std::size_t>(count / std::max<std::size_t>(grain, 1), 1,
                                static_cast<std::size_t>(std::max(threads, 1))));
    runOnThreads(shares, [&](int32_t share) {
        const auto index = static_cast<std::size_t>(share);
        body(count * index / static_cast<std::size_t>(shares),
             count * (index + 1) / static_cast<std::size_t>(shares), share);
    });
}

void runInPieces(
    std::size_t count, int32_t threads, std::size_t piece,
    const std::function<void(std::size_t begin, std::size_t end, int32_t thread)>& body) {
    piece = std::max<std::size_t>(piece, 1);
    if (threads <= 1 || count <= piece) {
        if (count > 0) body(0, count, 0);
        return;
    }
    threads = static_cast<int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(threads), (count + piece - 1) / piece));
    std::atomic<std::size_t> next{0};
    runOnThreads(threads, [&](int32_t thread) {
        for (;;) {
            // Relaxed order suffices, as the counter only hands out disjoint ranges and publishes
            // no other data.
            const std::size_t begin = next.fetch_add(piece, std::memory_order_relaxed);
            if (begin >= count) return;
            body(begin, std::min(count, begin + piece), thread);
        }
    });
}

}  // namespace lodmatch
