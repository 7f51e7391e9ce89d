/*
 * Gives a fuzz process one folder of its own, made once by the static's initializer, and fills
 * files in it; a failed mkdtemp, fopen or fwrite aborts.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace lodmatch::fuzzing {

const std::string& scratchDirectory() {
    static const std::string directory = [] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        // mkdtemp replaces the six X in place, so the pattern must be writable.
        std::string pattern = std::string(base) + "/lodmatch-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return directory;
}

void writeBytes(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace lodmatch::fuzzing
