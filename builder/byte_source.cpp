/*
 * Opens a file through zlib and turns its error codes into failures that name the file.
 */
#include "builder/byte_source.h"

#include <cerrno>

#include "base/failure.h"

namespace lodmatch {

ByteSource::ByteSource(const std::string& path) : path_(path) {
    errno = 0;
    file_ = gzopen(path.c_str(), "rb");
    if (!file_) failData("", path, systemReason("cannot open file"));
    // The buffer size, 128 KiB, has to be set before the first read to take effect.
    gzbuffer(file_, 1 << 17);
}

int ByteSource::read(unsigned char* into, unsigned size) {
    errno = 0;
    const int got = gzread(file_, into, size);
    int error = Z_OK;
    const char* text = gzerror(file_, &error);
    // A return of 0 alone does not prove a proper end: a truncated stream also yields 0, and only
    // the error code tells them apart.
    if (got < 0 || (got == 0 && error != Z_OK)) {
        if (error == Z_ERRNO) failData("", path_, systemReason("read error"));
        if (error == Z_BUF_ERROR)
            failData("", path_, "compressed data ends early (truncated file)");
        failData("", path_, std::string("damaged compressed data: ") + (text ? text : "unknown"));
    }
    return got;
}

}  // namespace lodmatch
