#include "repository/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/input_file.h"
#include "repository/repository_format.h"

namespace lodmatch {
namespace {

constexpr std::size_t readAheadBytes = 1 << 20;

}  // namespace

RecordFile::~RecordFile() {
    close();
}

// Resetting the descriptor to -1 makes a second call harmless; open() and the destructor both rely
// on that.
void RecordFile::close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

// Drops the state of an earlier file first, including window_. A window owned by a caller is not
// reset, and must not be carried over to another file, because hits are judged by offsets alone.
void RecordFile::open(const std::string& dataPath, const std::string& indexPath) {
    close();
    stream_.close();
    window_ = RecordWindow{};
    dataPath_ = dataPath;
    const ByteBuffer index = readRequiredFile(indexPath);
    if (index.size() < recordOffsetSize) failData("", indexPath, "index file is empty");
    // R records need R + 1 offsets, so an index of 32 bytes gives 4 offsets and 3 records.
    const std::size_t offsetCount = index.size() / recordOffsetSize;
    if (offsetCount - 1 > static_cast<std::size_t>(INT32_MAX)) {
        failData("", indexPath, "too many records");
    }
    offsets_.resize(offsetCount);
    std::memcpy(offsets_.data(), index.data(), offsetCount * recordOffsetSize);
    recordCount_ = static_cast<int32_t>(offsetCount - 1);

    const int64_t dataSize = fileSize(dataPath);
    if (dataSize < 0) requireInputFile(dataPath);
    if (offsets_[0] != 0) failData("", indexPath, "first offset is not 0");
    for (std::size_t i = 1; i < offsetCount; ++i) {
        // Capping a record at INT32_MAX bytes, together with rising offsets, keeps the subtraction
        // in recordLength() from going negative.
        if (offsets_[i] < offsets_[i - 1] || offsets_[i] - offsets_[i - 1] > INT32_MAX) {
            failData("", indexPath, "offsets of record " + std::to_string(i - 1) + " are invalid");
        }
    }
    if (offsets_.back() > dataSize) failData("", indexPath, "offsets point past the data file");
    if (offsets_.back() < dataSize) {
        failData("", dataPath,
                 std::to_string(dataSize - offsets_.back()) +
                     " bytes follow the last record its index knows");
    }
    if (index.size() % recordOffsetSize != 0)
        failData("", indexPath, "size is not a whole number of offsets");

    descriptor_ = ::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) failData("", dataPath, std::strerror(errno));
}

int64_t RecordFile::recordLength(int32_t id) const {
    if (id < 0 || id >= recordCount_) return 0;
    return offsets_[id + 1] - offsets_[id];
}

// pread leaves the descriptor's position alone, so concurrent callers do not disturb one another.
// It may return fewer bytes than asked, so the loop continues after `done`; a return of 0 means
// the file ended early.
void RecordFile::readAt(int64_t offset, std::size_t length, std::byte* into) const {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(descriptor_, into + done, length - done,
                                    static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) failData("", dataPath_, got < 0 ? std::strerror(errno) : "file is truncated");
        done += static_cast<std::size_t>(got);
    }
}

ByteBuffer RecordFile::readRecord(int32_t id) {
    ByteBuffer record;
    readRecordInto(id, record);
    return record;
}

void RecordFile::readRecordInto(int32_t id, ByteBuffer& into) {
    readRecordInto(id, into, window_);
}

void RecordFile::readRecordInto(int32_t id, ByteBuffer& into, RecordWindow& window) const {
    into.clear();
    if (id < 0 || id >= recordCount_) return;
    const int64_t offset = offsets_[id];
    const auto length = static_cast<std::size_t>(recordLength(id));
    const bool sequential = id == window.nextRecord;
    window.nextRecord = id + 1;
    into.resize(length);
    if (length == 0) return;

    const int64_t windowEnd = window.start + static_cast<int64_t>(window.bytes.size());
    if (offset >= window.start && offset + static_cast<int64_t>(length) <= windowEnd) {
        std::memcpy(into.data(), window.bytes.data() + (offset - window.start), length);
        return;
    }
    if (sequential && length < readAheadBytes) {
        const int32_t end = std::clamp(window.endRecord, id + 1, recordCount_);
        const std::size_t fill = static_cast<std::size_t>(
            std::min<int64_t>(readAheadBytes, offsets_[static_cast<std::size_t>(end)] - offset));
        window.bytes.resize(fill);
        readAt(offset, fill, window.bytes.data());
        window.start = offset;
        std::memcpy(into.data(), window.bytes.data(), length);
        return;
    }
    readAt(offset, length, into.data());
}

std::istream& RecordFile::recordStream(int32_t id) {
    if (id < 0 || id >= recordCount_) {
        failData("", dataPath_, "record " + std::to_string(id) + " does not exist");
    }
    if (!stream_.is_open()) {
        stream_ = openInputFile(dataPath_);
    }
    // An earlier reader may have left the stream in a failed state, in which seekg would do
    // nothing.
    stream_.clear();
    stream_.seekg(offsets_[id]);
    window_.nextRecord = id + 1;
    return stream_;
}

}  // namespace lodmatch
