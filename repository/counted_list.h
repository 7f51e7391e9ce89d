// Counted lists ("idf", "p_ex", "p"): n entries from the start of the file, then an 8-byte
// trailer holding n (its low 32 bits as a signed count).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/binary_io.h"

namespace lodmatch {

// Returns the entry count from the trailer and a cursor over the entries (the trailer
// excluded). Fails (exit 1) when the file is too short, or the count is negative or larger than
// the entries of at least `minEntryBytes` each that the file can hold.
int32_t openCountedList(const ByteBuffer& file, std::string_view path, ByteCursor& entries,
                        std::size_t minEntryBytes);

// Fails (exit 1) when bytes are left between the last of `count` entries and the trailer:
// a count that disagrees with the entries means a damaged file, not a shorter list.
void failUnlessListEnds(const ByteCursor& entries, std::string_view path, int32_t count);

// Appends the trailer for `count` entries.
void appendCountedListTrailer(ByteBuffer& out, int32_t count);

}  // namespace lodmatch
