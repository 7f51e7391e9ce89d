// The "idf" file: the document frequency of every token of a repository.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/binary_io.h"
#include "repository/counted_list.h"

namespace lodmatch {

// A one-byte empty token and its u32 frequency.
inline constexpr std::size_t idfEntryMinimumBytes = 1 + 4;

struct DocumentFrequency {
    std::string token;
    uint32_t frequency = 0;
};

// Calls visit(tokenText, documentFrequency) for each entry in file order. The text views point
// into `file`. Fails (exit 1) when the entries end before the trailer's count.
template <typename Visit>
void visitIdfEntries(const ByteBuffer& file, std::string_view path, Visit visit) {
    ByteCursor cursor;
    const int32_t count = openCountedList(file, path, cursor, idfEntryMinimumBytes);
    for (int32_t i = 0; i < count; ++i) {
        const std::string_view token = readVarStringView(cursor);
        const uint32_t frequency = readU32(cursor);
        visit(token, frequency);
    }
    failUnlessListEnds(cursor, path, count);
}

// Number of entries from the trailer.
int32_t idfEntryCount(const ByteBuffer& file, std::string_view path);

void writeIdfFile(const std::string& path, const std::vector<DocumentFrequency>& entries);

// Writes `count` entries, entry i from entryAt(i), through a small buffer: the builder's token
// table never becomes strings.
using IdfEntryAt = std::function<std::pair<std::string_view, uint32_t>(int32_t)>;
void writeIdfFile(const std::string& path, int32_t count, const IdfEntryAt& entryAt);

}  // namespace lodmatch
