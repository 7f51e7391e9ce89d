#include "base/run_log.h"

#include <iostream>

namespace lodmatch {

std::ofstream runLog;
std::mutex consoleLogMutex;

void openRunLog(const std::string& path) { runLog.open(path, std::ios::app); }

void closeRunLog() {
    if (runLog.is_open()) runLog.close();
}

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
