// Shared by the fuzz targets: a scratch folder of this process, files written into it, and
// the small valid inputs the seed corpus and the repository target start from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "repository/repository_writer.h"

namespace lodmatch::fuzzing {

// A folder of this process, made on first use (in /dev/shm where there is one).
const std::string& scratchDirectory();

// Writes `size` bytes to `path`, replacing it.
void writeBytes(const std::string& path, const uint8_t* data, std::size_t size);

// A repository of three subjects over three predicates of different kinds, with a plain and
// a prefix-1 token index.
RepositoryContent sampleRepository();

}  // namespace lodmatch::fuzzing
