// Reading a file's bytes, plain or gzip-compressed (zlib reads either), with every read
// error, checksum failure and early end of a compressed stream reported as a failure.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace lodmatch {

class ByteSource {
  public:
    // Opens `path`; fails (exit 1) naming it when it cannot.
    explicit ByteSource(const std::string& path);
    ~ByteSource() { gzclose(file_); }
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Bytes read into `into`; 0 at the end. A read error, a compressed stream that fails its
    // checksum and one that ends early (zlib's Z_BUF_ERROR at the end) all fail naming the file.
    int read(unsigned char* into, unsigned size);
    // Bytes of the file consumed so far (compressed bytes for a compressed file).
    int64_t compressedOffset() { return gzoffset(file_); }

  private:
    std::string path_;
    gzFile file_ = nullptr;
};

}  // namespace lodmatch
