#include "matching/score_file.h"

#include <cstring>

#include "base/binary_io.h"
#include "base/failure.h"

namespace lodmatch {

std::vector<ScoreEntryEx> readScoreList(const std::string& path) {
    const ByteBuffer file = readRequiredFile(path);
    ByteCursor cursor(file, path);
    const int64_t count = readI64(cursor);
    // Every detailed record takes at least 16 bytes.
    if (count < 0 || static_cast<uint64_t>(count) > cursor.remaining() / 16) {
        failData("", path, "record count " + std::to_string(count) + " does not fit the file");
    }
    std::vector<ScoreEntryEx> records(static_cast<std::size_t>(count));
    int32_t valueCount = -1;
    for (ScoreEntryEx& record : records) {
        record.source = readI32(cursor);
        record.target = readI32(cursor);
        record.weight = readF32(cursor);
        const int32_t n = readCount(cursor, sizeof(float));
        if (valueCount >= 0 && n != valueCount) {
            failData("", path, "records hold differing numbers of values");
        }
        valueCount = n;
        record.values.resize(static_cast<std::size_t>(n));
        if (n > 0) std::memcpy(record.values.data(), cursor.position, record.values.size() * sizeof(float));
        cursor.skip(record.values.size() * sizeof(float));
    }
    return records;
}

void appendDetailedRecord(ByteBuffer& out, const ScoreEntryEx& record) {
    appendI32(out, record.source);
    appendI32(out, record.target);
    appendF32(out, record.weight);
    appendI32(out, static_cast<int32_t>(record.values.size()));
    appendBytes(out, record.values.data(), record.values.size() * sizeof(float));
}

}  // namespace lodmatch
