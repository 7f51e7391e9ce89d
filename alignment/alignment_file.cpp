/*
 * Packs an alignment into one byte buffer and reads it back in the same order: the entries, the
 * number of token lists, then the lists, each with its own count. The sections carry no markers
 * here, so writer and readers must change together. Because entries come first, they can be read
 * alone without passing over the token lists.
 */
#include "alignment/alignment_file.h"

#include <cstring>
#include <iostream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/output_file.h"

namespace lodmatch {

void writeAlignmentFile(const std::string& path, const Alignment& alignment) {
    ByteBuffer out;
    appendCountedArray(out, alignment.entries);
    appendI32(out, static_cast<int32_t>(alignment.tokenLists.size()));
    for (const TokenList& list : alignment.tokenLists) appendCountedArray(out, list);
    writeWholeFile(path, out);
}

Alignment readAlignmentFile(const std::string& path) {
    const ByteBuffer file = readRequiredFile(path);
    ByteCursor cursor(file, path);
    Alignment alignment;
    readCountedArray(cursor, alignment.entries);
    const int32_t listCount = readCount(cursor, sizeof(int32_t));
    // Equal counts pass, as when each entry is of kind 0.
    if (static_cast<std::size_t>(listCount) > alignment.entries.size()) {
        failData("", path, "more token lists than entries");
    }
    alignment.tokenLists.resize(static_cast<std::size_t>(listCount));
    int64_t total = 0;
    for (TokenList& list : alignment.tokenLists) {
        readCountedArray(cursor, list);
        total += static_cast<int64_t>(list.size());
    }
    std::cout << total << std::endl;
    return alignment;
}

std::vector<AlignmentEntry> readAlignmentEntries(const std::string& path) {
    const ByteBuffer file = readRequiredFile(path);
    ByteCursor cursor(file, path);
    std::vector<AlignmentEntry> entries;
    readCountedArray(cursor, entries);
    return entries;
}

}  // namespace lodmatch
