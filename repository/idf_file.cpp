#include "repository/idf_file.h"

#include "base/output_file.h"

namespace lodmatch {

int32_t idfEntryCount(const ByteBuffer& file, std::string_view path) {
    ByteCursor ignored;
    return openCountedList(file, path, ignored, idfEntryMinimumBytes);
}

void writeIdfFile(const std::string& path, const std::vector<DocumentFrequency>& entries) {
    ByteBuffer bytes;
    for (const DocumentFrequency& entry : entries) {
        appendVarString(bytes, entry.token);
        appendU32(bytes, entry.frequency);
    }
    appendCountedListTrailer(bytes, static_cast<int32_t>(entries.size()));
    writeWholeFile(path, bytes);
}

}  // namespace lodmatch
