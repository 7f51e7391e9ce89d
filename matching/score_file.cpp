/*
 * Reads score files back and encodes detailed records for writing. Both readers take the count
 * from the header on opening and hold it against the file's size, which leaves the stream at the
 * first record. Plain records have one fixed size, so they can be sought and read in blocks;
 * detailed ones carry their own value count and must be read in sequence.
 */
#include "matching/score_file.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"
#include "base/input_file.h"

namespace lodmatch {
namespace {

// Every detailed record takes at least its four fixed fields.
constexpr int64_t detailedRecordMinimumBytes = 16;

}  // namespace

PlainScoreReader::PlainScoreReader(const std::string& path)
    : path_(path), in_(openInputFile(path)) {
    const int64_t size = fileSize(path);
    if (size < 0) failData("", path, systemReason("cannot read file"));
    count_ = readI64(in_, path);
    // Compared by division: count * 12 could overflow for a damaged count.
    const int64_t records = (size - static_cast<int64_t>(scoreHeaderBytes)) /
                            static_cast<int64_t>(plainScoreRecordBytes);
    // The division rounds down, so stray bytes pass here and are caught by the exact size below:
    // 35 bytes with a count of 2 pass, then exceed 8 + 2 * 12 = 32.
    if (count_ < 0 || count_ > records) {
        failData("", path, "holds fewer records than its count says (truncated?)");
    }
    const int64_t expected = static_cast<int64_t>(scoreHeaderBytes) +
                             count_ * static_cast<int64_t>(plainScoreRecordBytes);
    if (size > expected) {
        failData("", path,
                 "records are longer than 12 bytes: a detailed score file cannot be filtered");
    }
}

void PlainScoreReader::seekRecord(int64_t record) {
    // seekg does nothing on a stream in a failed state, so the state is reset first.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(scoreHeaderBytes) +
              static_cast<std::streamoff>(record) *
                  static_cast<std::streamoff>(plainScoreRecordBytes));
}

// The chunk is not shrunk for a short last read: 10000 records come as 8192 and 1808, and entries
// past the returned n still hold the earlier read.
std::size_t PlainScoreReader::readChunk(std::vector<ScoreEntry>& chunk, int64_t left) {
    const auto n =
        static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), left));
    const auto bytes = static_cast<std::streamsize>(n * sizeof(ScoreEntry));
    in_.read(reinterpret_cast<char*>(chunk.data()), bytes);
    if (in_.gcount() != bytes) failData("", path_, systemReason("read error"));
    return n;
}

DetailedScoreReader::DetailedScoreReader(const std::string& path)
    : path_(path), in_(openInputFile(path)) {
    size_ = fileSize(path);
    if (size_ < 0) failData("", path, systemReason("cannot read file"));
    count_ = readI64(in_, path);
    // Only an upper bound, since values take further bytes; next() checks each record's own count.
    const int64_t room =
        (size_ - static_cast<int64_t>(scoreHeaderBytes)) / detailedRecordMinimumBytes;
    if (count_ < 0 || count_ > room) {
        failData("", path, "record count " + std::to_string(count_) + " does not fit the file");
    }
}

void DetailedScoreReader::next(ScoreEntryEx& record) {
    record.source = static_cast<int32_t>(readU32(in_, path_));
    record.target = static_cast<int32_t>(readU32(in_, path_));
    record.weight = readF32(in_, path_);
    const auto n = static_cast<int32_t>(readU32(in_, path_));
    // Taken after the four fixed fields, so it covers values and later records. Checking before
    // the resize keeps a damaged count from causing a huge allocation.
    const int64_t left = size_ - static_cast<int64_t>(in_.tellg());
    if (n < 0 || static_cast<int64_t>(n) > left / 4) {
        failData("", path_,
                 "record " + std::to_string(read_) + " has a value count of " + std::to_string(n) +
                     ", which the file cannot hold");
    }
    record.values.resize(static_cast<std::size_t>(n));
    const auto bytes = static_cast<std::streamsize>(record.values.size() * sizeof(float));
    in_.read(reinterpret_cast<char*>(record.values.data()), bytes);
    if (in_.gcount() != bytes) failData("", path_, "data ends early");
    ++read_;
}

std::vector<ScoreEntryEx> readScoreList(const std::string& path) {
    DetailedScoreReader reader(path);
    std::vector<ScoreEntryEx> records(static_cast<std::size_t>(reader.count()));
    for (ScoreEntryEx& record : records) {
        reader.next(record);
        // The first record is compared with itself; with no records, front() is never reached.
        if (record.values.size() != records.front().values.size()) {
            failData("", path, "records hold differing numbers of values");
        }
    }
    return records;
}

void appendDetailedRecord(ByteBuffer& out, const ScoreEntryEx& record) {
    appendI32(out, record.source);
    appendI32(out, record.target);
    appendF32(out, record.weight);
    // next() relies on this count to find where the following record starts: three values make a
    // record of 16 + 12 = 28 bytes.
    appendI32(out, static_cast<int32_t>(record.values.size()));
    appendBytes(out, record.values.data(), record.values.size() * sizeof(float));
}

}  // namespace lodmatch
