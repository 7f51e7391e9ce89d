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
    void add(const ByteBuffer& record);
    int32_t recordCount() const { return recordCount_; }

    void commit();

  private:
    OutputFile data_;
    OutputFile index_;
    int64_t offset_ = 0;
    int32_t recordCount_ = 0;
};

}  // namespace lodmatch
