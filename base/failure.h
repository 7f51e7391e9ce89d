// The one error type of lodmatch: a failure that stops the run with a message and an exit code.
//
// Code deep inside a job throws a Failure; only the entry point catches it, prints
// "lodmatch: <message>" to standard error and exits with the failure's code.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lodmatch {

// Exit codes of the program.
inline constexpr int exitSuccess = 0;
inline constexpr int exitDataError = 1;   // missing, unreadable or damaged input; failed output
inline constexpr int exitUsageError = 2;  // bad command line

class Failure : public std::runtime_error {
  public:
    Failure(int exitCode, const std::string& message)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

  private:
    int exitCode_;
};

// Joins the non-empty parts as "<what>: <subject>: <reason>".
std::string failureMessage(std::string_view what, std::string_view subject,
                           std::string_view reason);

// `reason` followed by the system's own text for errno, e.g. "cannot open: Permission denied".
// Read errno before anything else can change it.
std::string systemReason(std::string_view reason, int error);
std::string systemReason(std::string_view reason);

// Data or I/O failure (exit 1), e.g. failData("", path, "file is truncated").
[[noreturn]] void failData(std::string_view what, std::string_view subject,
                           std::string_view reason);

// Usage failure (exit 2), e.g. failUsage("thread", "0", "must be at least 1").
[[noreturn]] void failUsage(std::string_view what, std::string_view subject,
                            std::string_view reason);

}  // namespace lodmatch
