// Test helpers: a directory removed when the test ends, and small file utilities.
#pragma once

#include <string>

#include "base/binary_io.h"

namespace lodmatch::testing {

// Creates a fresh directory under the system's temporary directory and removes it, with all it
// holds, when destroyed. Set LODMATCH_KEEP_TEST_FILES=1 to keep it for debugging.
class TemporaryDirectory {
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void writeBytes(const std::string& path, const ByteBuffer& bytes);
void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

// Builds a buffer from byte values, e.g. bytesOf({0x05, 'h', 'i'}).
ByteBuffer bytesOf(std::initializer_list<int> values);

}  // namespace lodmatch::testing
