/*
 * Looks at the kind of a path with stat before opening it, because on Linux an ifstream can open a
 * directory and then fail at the first read.
 */
#include "base/input_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/failure.h"

namespace lodmatch {

void requireInputFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        failData("", path, errno == ENOENT ? "no such file" : systemReason("cannot read file"));
    }
    if (S_ISDIR(status.st_mode)) failData("", path, "is a directory, not a file");
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode)) {
        failData("", path, "is not a regular file");
    }
}

std::ifstream openInputFile(const std::string& path) {
    requireInputFile(path);
    // Cleared so that the reason given for a failed open is not one left by an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) failData("", path, systemReason("cannot read file"));
    return in;
}

}  // namespace lodmatch
