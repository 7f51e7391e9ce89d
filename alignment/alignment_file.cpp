#include "alignment/alignment_file.h"

#include <cstring>
#include <iostream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/output_file.h"

namespace lodmatch {
namespace {

std::vector<AlignmentEntry> readEntries(ByteCursor& cursor) {
    const int32_t count = readCount(cursor, sizeof(AlignmentEntry));
    std::vector<AlignmentEntry> entries(static_cast<std::size_t>(count));
    const std::size_t bytes = entries.size() * sizeof(AlignmentEntry);
    if (bytes > 0) std::memcpy(entries.data(), cursor.position, bytes);
    cursor.skip(bytes);
    return entries;
}

}  // namespace

void writeAlignmentFile(const std::string& path, const Alignment& alignment) {
    ByteBuffer out;
    appendI32(out, static_cast<int32_t>(alignment.entries.size()));
    if (!alignment.entries.empty()) {
        appendBytes(out, alignment.entries.data(),
                    alignment.entries.size() * sizeof(AlignmentEntry));
    }
    appendI32(out, static_cast<int32_t>(alignment.tokenLists.size()));
    for (const TokenList& list : alignment.tokenLists) {
        appendI32(out, static_cast<int32_t>(list.size()));
        if (!list.empty()) appendBytes(out, list.data(), list.size() * sizeof(int32_t));
    }
    writeWholeFile(path, out);
}

Alignment readAlignmentFile(const std::string& path) {
    const ByteBuffer file = readRequiredFile(path);
    ByteCursor cursor(file, path);
    Alignment alignment;
    alignment.entries = readEntries(cursor);
    const int32_t listCount = readCount(cursor, sizeof(int32_t));
    if (static_cast<std::size_t>(listCount) > alignment.entries.size()) {
        failData("", path, "more token lists than entries");
    }
    alignment.tokenLists.resize(static_cast<std::size_t>(listCount));
    int64_t total = 0;
    for (TokenList& list : alignment.tokenLists) {
        const int32_t size = readCount(cursor, sizeof(int32_t));
        list.resize(static_cast<std::size_t>(size));
        if (size > 0) std::memcpy(list.data(), cursor.position, list.size() * sizeof(int32_t));
        cursor.skip(list.size() * sizeof(int32_t));
        total += size;
    }
    std::cout << total << std::endl;
    return alignment;
}

std::vector<AlignmentEntry> readAlignmentEntries(const std::string& path) {
    const ByteBuffer file = readRequiredFile(path);
    ByteCursor cursor(file, path);
    return readEntries(cursor);
}

}  // namespace lodmatch
