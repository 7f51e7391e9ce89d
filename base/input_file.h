// Opening the files a job reads: each must be a regular file that can be opened, or the run
// stops naming it with the system's reason ("No such file or directory", "Is a directory",
// "Permission denied").
#pragma once

#include <fstream>
#include <string>

namespace lodmatch {

// Fails (exit 1) naming `path` unless it is a regular file (or a pipe or device that can be
// read as a stream, such as standard input given as /dev/stdin).
void requireInputFile(const std::string& path);

// Opens `path` for binary reading after requireInputFile; fails (exit 1) when it cannot.
std::ifstream openInputFile(const std::string& path);

}  // namespace lodmatch
