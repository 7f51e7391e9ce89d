// The block file: the candidate pairs of blocking, sorted and without repeats. Spill files of
// the blocking merge use the same format.
//
//   i64 N        number of pairs
//   N x i64      pair keys (target id << 32 | source id), strictly ascending as signed
//                integers, i.e. by target id, then source id
//
// An empty block file is the 8 bytes of a zero count.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/pair_key.h"

namespace lodmatch {

inline constexpr std::size_t blockHeaderBytes = 8;

// Writes the count and the keys (under a temporary name, renamed into place when complete).
void writeBlockFile(const std::string& path, std::span<const PairKey> keys);

// The pair count in the header. Fails (exit 1) when the file is missing, shorter than 8 bytes,
// or its count is negative or larger than the keys it holds.
int64_t readBlockCount(const std::string& path);

// Every key of the file (for tests and small files).
std::vector<PairKey> readBlockKeys(const std::string& path);

}  // namespace lodmatch
