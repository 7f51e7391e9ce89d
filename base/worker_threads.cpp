#include "base/worker_threads.h"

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

}  // namespace lodmatch
