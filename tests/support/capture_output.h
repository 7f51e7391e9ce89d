// Runs code with standard output captured and returns what it printed; the capture ends even
// when the code throws, so the next capture in the test can start.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace lodmatch::testing {

template <typename Body>
std::string capturedOutput(Body body) {
    ::testing::internal::CaptureStdout();
    try {
        body();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace lodmatch::testing
