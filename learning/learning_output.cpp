/*
 * Formats a learning thread's progress and sends it to the console and to the thread's detail
 * file. A quiet task gets a DetailFile without a file behind it, so algorithms can call the same
 * functions without testing for it.
 */
#include "learning/learning_output.h"

#include <cstdio>
#include <iostream>
#include <mutex>

#include "base/run_log.h"

namespace lodmatch {

DetailFile::DetailFile(const LearningTask& task) {
    if (!task.quiet) {
        file_ = std::make_unique<OutputFile>(task.detailPrefix + std::to_string(task.thread));
    }
}

void DetailFile::writeLine(const std::string& line) {
    if (!file_) return;
    file_->write(line.data(), line.size());
    file_->write("\n", 1);
    // Flushing each line hands it on at once instead of leaving it in the stream's buffer during a
    // long search.
    file_->stream().flush();
}

void DetailFile::close() {
    // The file is committed before it is released; afterwards the pointer is null, so a second
    // close or a late writeLine does nothing.
    if (file_) file_->commit();
    file_.reset();
}

void printThreadText(const LearningTask& task, const std::string& text) {
    if (task.quiet) return;
    // Threads share one console, and the lock keeps one thread's text from being mixed into
    // another's.
    std::lock_guard lock(consoleLogMutex);
    std::cout << text << std::flush;
}

std::string goalLine(int32_t thread, const Configuration& configuration) {
    char line[64];
    std::snprintf(line, sizeof(line), "[%-2d] goal:%.5f\n", thread,
                  static_cast<double>(configuration.trainingResult.fMeasure));
    return line;
}

std::string finishedLine(int32_t thread, const Configuration& configuration) {
    // Only the prefix goes through the fixed buffer, because the configuration text grows with the
    // number of features.
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "[%-2d] Finished: ", thread);
    return prefix + configurationText(configuration);
}

void finish(const LearningTask& task, DetailFile& detail) {
    const std::string line = finishedLine(task.thread, task.configuration);
    printThreadText(task, line + "\n");
    detail.writeLine(line);
    detail.close();
}

}  // namespace lodmatch
