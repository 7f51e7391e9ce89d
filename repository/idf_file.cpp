/*
 * Writes an idf file by gathering entries in a buffer, flushing it in chunks and closing with the
 * count trailer; the vector overload feeds the callback overload.
 */
#include "repository/idf_file.h"

#include "base/output_file.h"

namespace lodmatch {

int32_t idfEntryCount(const ByteBuffer& file, std::string_view path) {
    ByteCursor ignored;
    return openCountedList(file, path, ignored, idfEntryMinimumBytes);
}

void writeIdfFile(const std::string& path, const std::vector<DocumentFrequency>& entries) {
    writeIdfFile(path, static_cast<int32_t>(entries.size()), [&](int32_t i) {
        const DocumentFrequency& entry = entries[static_cast<std::size_t>(i)];
        return std::pair<std::string_view, uint32_t>(entry.token, entry.frequency);
    });
}

void writeIdfFile(const std::string& path, int32_t count, const IdfEntryAt& entryAt) {
    constexpr std::size_t flushBytes = std::size_t{1} << 20;
    OutputFile file(path);
    ByteBuffer bytes;
    for (int32_t i = 0; i < count; ++i) {
        // The token view has to stay valid until appendVarString has run, as no string is made of
        // it.
        const auto [token, frequency] = entryAt(i);
        appendVarString(bytes, token);
        appendU32(bytes, frequency);
        // Tested after a whole entry, so the buffer passes 1 MiB by less than one entry.
        if (bytes.size() >= flushBytes) {
            file.write(bytes);
            bytes.clear();
        }
    }
    appendCountedListTrailer(bytes, count);
    file.write(bytes);
    file.commit();
}

}  // namespace lodmatch
