/*
 * Keeps one append stream for the whole process and flushes it at the end of a line, so lines
 * already written outlast an abrupt end.
 */
#include "base/run_log.h"

#include <cerrno>
#include <iostream>

#include "base/failure.h"

namespace lodmatch {

std::ofstream runLog;
std::mutex consoleLogMutex;

void openRunLog(const std::string& path) {
    errno = 0;
    runLog.clear();
    runLog.open(path, std::ios::app);
    if (!runLog) failData("log", path, systemReason("cannot open the run log"));
}

bool closeRunLog() {
    if (!runLog.is_open()) return true;
    runLog.flush();
    // Stream errors stick, so this also covers earlier lines; close() can add a failure of its
    // own.
    const bool written = runLog.good();
    runLog.close();
    return written && !runLog.fail();
}

// Exists because consoleLogMutex is not recursive: a holder calling writeConsoleAndLog would
// deadlock.
void writeConsoleAndLogLocked(std::string_view line) {
    std::cout << line << std::endl;
    runLog << line << std::endl;
}

void writeConsoleAndLog(std::string_view line) {
    std::lock_guard lock(consoleLogMutex);
    writeConsoleAndLogLocked(line);
}

void writeLogOnly(std::string_view line) {
    std::lock_guard lock(consoleLogMutex);
    runLog << line << std::endl;
}

}  // namespace lodmatch
