/*
 * Checks a list's trailing count against the file's size before handing out a cursor, so callers
 * can trust the count when sizing their storage but must still confirm, after reading, that the
 * entries ended exactly there.
 */
#include "repository/counted_list.h"

#include <cstring>

#include "base/failure.h"
#include "repository/repository_format.h"

namespace lodmatch {

int32_t openCountedList(const ByteBuffer& file, std::string_view path, ByteCursor& entries,
                        std::size_t minEntryBytes) {
    if (file.size() < countedListTrailerSize) failData("", path, "file is truncated");
    const std::size_t entryBytes = file.size() - countedListTrailerSize;
    int64_t trailer;
    std::memcpy(&trailer, file.data() + entryBytes, sizeof(trailer));
    const auto count = static_cast<int32_t>(static_cast<uint32_t>(trailer & 0xFFFFFFFF));
    // Dividing the size avoids a product that could overflow: 20 bytes of entries at 8 or more
    // each allow a count of 2, not 3.
    if (count < 0 || static_cast<std::size_t>(count) > entryBytes / minEntryBytes) {
        failData("", path, "entry count " + std::to_string(count) + " exceeds the data");
    }
    entries = ByteCursor(std::span(file.data(), entryBytes), path);
    return count;
}

void failUnlessListEnds(const ByteCursor& entries, std::string_view path, int32_t count) {
    if (entries.atEnd()) return;
    failData("", path,
             std::to_string(entries.remaining()) + " bytes follow the " + std::to_string(count) +
                 " entries its trailer counts");
}

void appendCountedListTrailer(ByteBuffer& out, int32_t count) {
    appendI64(out, count);
}

}  // namespace lodmatch
