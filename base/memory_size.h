// Sizes of memory: the memory= option's text, and what the process holds.
#pragma once

#include <cstdint>
#include <string>

namespace lodmatch {

// "2G", "512M", "64K", "1T" or a plain number of bytes (binary units, any case; "GB" and
// "GiB" read as "G"). -1 for anything else, and for less than one byte.
int64_t parseMemorySize(const std::string& text);

// The value of the memory= option: parseMemorySize's, or a usage failure (exit 2).
int64_t memoryOption(const std::string& text);

// The size in the largest binary unit that divides it: "2G", "300M", "64K", "1000".
std::string formatMemorySize(int64_t bytes);

// The bytes the process holds in memory now (its resident set), 0 where that cannot be read.
int64_t residentBytes();

}  // namespace lodmatch
