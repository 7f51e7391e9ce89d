// Reads a record file: a data file of concatenated records with an index of R + 1 offsets.
//
// Records requested in sequence are served from a read-ahead window that is refilled in large
// sequential reads; a record requested out of order is read alone, exactly its bytes, so
// random access does not pay for read-ahead. The index is checked when opened (offsets start
// at 0, never decrease and stay inside the data file), so no read goes past the data.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

#include "base/binary_io.h"

namespace lodmatch {

// One reader's read-ahead: threads read one RecordFile side by side, each with its own window.
struct RecordWindow {
    ByteBuffer bytes;        // read-ahead bytes of the data file
    int64_t start = 0;       // file offset of bytes[0]
    int32_t nextRecord = 0;  // the record that reading in sequence asks for next
    // Read-ahead stops before this record: a reader that knows where its run of records ends
    // reads no further than that.
    int32_t endRecord = INT32_MAX;
};

class RecordFile {
  public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens both files; fails (exit 1) naming the file that is missing or damaged.
    void open(const std::string& dataPath, const std::string& indexPath);
    bool isOpen() const { return descriptor_ >= 0; }

    int32_t recordCount() const { return recordCount_; }
    const std::string& dataPath() const { return dataPath_; }

    // The bytes of record `id`; empty for an id outside 0 .. R-1.
    ByteBuffer readRecord(int32_t id);
    // Same into a caller's buffer, reusing its capacity.
    void readRecordInto(int32_t id, ByteBuffer& into);
    // Same with the caller's read-ahead window: safe on several threads at once, each with its
    // own buffer and window.
    void readRecordInto(int32_t id, ByteBuffer& into, RecordWindow& window) const;

    // Positions the stream at the start of record `id` (0 <= id < R) and returns it; the caller
    // reads exactly that record. Afterwards the current record is id + 1.
    std::istream& recordStream(int32_t id);

    // Byte length of record `id` (0 for an id outside 0 .. R-1).
    int64_t recordLength(int32_t id) const;

  private:
    void close();
    // Reads exactly `length` bytes at `offset` of the data file.
    void readAt(int64_t offset, std::size_t length, std::byte* into) const;

    int32_t recordCount_ = 0;
    int descriptor_ = -1;
    std::vector<int64_t> offsets_;
    std::string dataPath_;
    RecordWindow window_;   // of the calls without a window of their own
    std::ifstream stream_;  // opened on the first recordStream call
};

}  // namespace lodmatch
