// The process-wide run log and the lock that keeps console and log lines whole.
//
// runLog is opened for appending once per run. If it cannot be opened it stays failed and log
// lines are lost, but the run goes on. consoleLogMutex is held by any thread that writes to the
// console while other threads may (learning threads, the progress display); a line that goes
// to both the console and the log is written under one hold of the mutex.
#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace lodmatch {

extern std::ofstream runLog;
extern std::mutex consoleLogMutex;

void openRunLog(const std::string& path);
void closeRunLog();

// Writes `line` and a newline to standard output, then the same to the run log; both flushed.
// Takes consoleLogMutex.
void writeConsoleAndLog(std::string_view line);

// Same, for a caller that already holds consoleLogMutex.
void writeConsoleAndLogLocked(std::string_view line);

// Writes `line` and a newline to the run log only, flushed. Takes consoleLogMutex.
void writeLogOnly(std::string_view line);

}  // namespace lodmatch
