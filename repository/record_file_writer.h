// Writes a record file: records appended in id order to the data file, with the offset index
// written alongside. Both files appear under their final names only at commit().
#pragma once

#include <cstdint>
#include <string>

#include "base/binary_io.h"
#include "base/output_file.h"

namespace lodmatch {

class RecordFileWriter {
  public:
    RecordFileWriter(const std::string& dataPath, const std::string& indexPath);

    // Appends the next record; REQUIRES: records come in id order 0, 1, 2, ...
    void add(const ByteBuffer& record) {
        appendPart(record);
        endRecord();
    }
    // The next record in parts: appendPart() any number of times, then endRecord().
    void appendPart(const ByteBuffer& part);
    void endRecord();
    int32_t recordCount() const { return recordCount_; }

    void commit();

  private:
    OutputFile data_;
    OutputFile index_;
    int64_t offset_ = 0;
    int32_t recordCount_ = 0;
};

// A record an encoder writes: it appends to `bytes` and calls flushIfLarge() now and then, so
// that a large record passes to the file in pieces instead of sitting whole in memory.
class RecordParts {
  public:
    explicit RecordParts(RecordFileWriter& writer) : writer_(writer) {}

    ByteBuffer bytes;
    void flushIfLarge() {
        if (bytes.size() < (std::size_t{1} << 20)) return;
        writer_.appendPart(bytes);
        bytes.clear();
    }
    // Writes what is left and closes the record.
    void end() {
        writer_.appendPart(bytes);
        bytes.clear();
        writer_.endRecord();
    }

  private:
    RecordFileWriter& writer_;
};

}  // namespace lodmatch
