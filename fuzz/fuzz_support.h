// Shared by the fuzz targets: a scratch folder of this process and files written into it. The
// repository they start from is the tests' sample (tests/support/repository_fixture.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/repository_fixture.h"

namespace lodmatch::fuzzing {

// A folder of this process, made on first use (in /dev/shm where there is one).
const std::string& scratchDirectory();

// Writes `size` bytes to `path`, replacing it.
void writeBytes(const std::string& path, const uint8_t* data, std::size_t size);

}  // namespace lodmatch::fuzzing
