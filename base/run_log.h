// The process-wide run log and the lock that keeps console and log lines whole.
//
// runLog is opened for appending once per run. The log is an output: a log that cannot be
// opened stops the run before it starts, and a failed log write is reported when it closes.
// consoleLogMutex is held by any thread that writes to the console while other threads may
// (learning threads, the progress display); a line that goes to both the console and the log is
// written under one hold of the mutex.
#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace lodmatch {

extern std::ofstream runLog;
extern std::mutex consoleLogMutex;

// Fails (exit 1) with the system's reason when the log cannot be opened for appending.
void openRunLog(const std::string& path);
// Closes the log; returns false when a line could not be written to it.
bool closeRunLog();

// Writes `line` and a newline to standard output, then the same to the run log; both flushed.
// Takes consoleLogMutex.
void writeConsoleAndLog(std::string_view line);

// Same, for a caller that already holds consoleLogMutex.
void writeConsoleAndLogLocked(std::string_view line);

// Writes `line` and a newline to the run log only, flushed. Takes consoleLogMutex.
void writeLogOnly(std::string_view line);

}  // namespace lodmatch
