/*
 * Streams records to a data file while logging the running byte offset: records of 10 and 5 bytes
 * leave the index 0, 10, 15.
 */
#include "repository/record_file_writer.h"

namespace lodmatch {

RecordFileWriter::RecordFileWriter(const std::string& dataPath, const std::string& indexPath)
    : data_(dataPath), index_(indexPath) {
    index_.write(&offset_, sizeof(offset_));
}

void RecordFileWriter::appendPart(const ByteBuffer& part) {
    data_.write(part);
    offset_ += static_cast<int64_t>(part.size());
}

// A record without parts repeats the previous offset and reads as empty.
void RecordFileWriter::endRecord() {
    index_.write(&offset_, sizeof(offset_));
    ++recordCount_;
}

void RecordFileWriter::commit() {
    data_.commit();
    index_.commit();
}

}  // namespace lodmatch
