/*
 * Gives tests a private directory whose lifetime follows a C++ object, and reads and writes whole
 * files in binary mode so that line ends stay as they are.
 */
#include "tests/support/temporary_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lodmatch::testing {

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lodmatch-test-XXXXXX").string();
    // mkdtemp replaces the six trailing X characters in place, so it needs a writable buffer, and
    // `pattern` holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    const char* keep = std::getenv("LODMATCH_KEEP_TEST_FILES");
    if (keep && std::string(keep) == "1") return;
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which matters because an
    // exception leaving a destructor would end the program.
    std::filesystem::remove_all(path_, ignored);
}

void writeBytes(const std::string& path, const ByteBuffer& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ByteBuffer bytesOf(std::initializer_list<int> values) {
    ByteBuffer bytes;
    for (int value : values) bytes.push_back(static_cast<std::byte>(value));
    return bytes;
}

}  // namespace lodmatch::testing
