// The lines a learning thread writes: its detail file (one configuration per line) and its
// console lines, written whole under the console lock.
#pragma once

#include <memory>
#include <string>

#include "base/output_file.h"
#include "learning/learning_task.h"

namespace lodmatch {

class DetailFile {
  public:
    // A quiet task's detail file is not written.
    explicit DetailFile(const LearningTask& task);

    void writeLine(const std::string& line);
    // Closes the file and moves it into place.
    void close();

  private:
    std::unique_ptr<OutputFile> file_;
};

// Writes `text` (which carries its own line end, if any) to the console under the lock; a
// quiet task writes nothing.
void printThreadText(const LearningTask& task, const std::string& text);

// "[%-2d] goal:%.5f\n"
std::string goalLine(int32_t thread, const Configuration& configuration);
// "[%-2d] Finished: <configurationText>" (no line end)
std::string finishedLine(int32_t thread, const Configuration& configuration);

// Prints and writes the Finished line and closes the detail file.
void finish(const LearningTask& task, DetailFile& detail);

}  // namespace lodmatch
