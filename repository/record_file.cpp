#include "repository/record_file.h"

#include <cstring>

#include "driver/failure.h"
#include "repository/repository_format.h"

namespace lodmatch {
namespace {

constexpr std::size_t streamBufferSize = 1 << 20;

}  // namespace

void RecordFile::open(const std::string& dataPath, const std::string& indexPath) {
    dataPath_ = dataPath;
    const ByteBuffer index = readRequiredFile(indexPath);
    if (index.size() < recordOffsetSize) failData("", indexPath, "index file is empty");
    const std::size_t offsetCount = index.size() / recordOffsetSize;
    if (offsetCount - 1 > static_cast<std::size_t>(INT32_MAX)) {
        failData("", indexPath, "too many records");
    }
    offsets_.resize(offsetCount);
    std::memcpy(offsets_.data(), index.data(), offsetCount * recordOffsetSize);
    recordCount_ = static_cast<int32_t>(offsetCount - 1);

    const int64_t dataSize = fileSize(dataPath);
    if (dataSize < 0) failData("", dataPath, fileExists(dataPath) ? "cannot read file" : "no such file");
    if (offsets_[0] != 0) failData("", indexPath, "first offset is not 0");
    for (std::size_t i = 1; i < offsetCount; ++i) {
        if (offsets_[i] < offsets_[i - 1] || offsets_[i] - offsets_[i - 1] > INT32_MAX) {
            failData("", indexPath, "offsets of record " + std::to_string(i - 1) + " are invalid");
        }
    }
    if (offsets_.back() > dataSize) failData("", indexPath, "offsets point past the data file");

    streamBuffer_.resize(streamBufferSize);
    data_.rdbuf()->pubsetbuf(streamBuffer_.data(), static_cast<std::streamsize>(streamBufferSize));
    data_.open(dataPath, std::ios::binary);
    if (!data_) failData("", dataPath, "cannot read file");
    currentRecord_ = 0;
}

int64_t RecordFile::recordLength(int32_t id) const {
    if (id < 0 || id >= recordCount_) return 0;
    return offsets_[id + 1] - offsets_[id];
}

void RecordFile::moveTo(int32_t id) {
    if (id == currentRecord_) return;
    data_.clear();
    data_.seekg(offsets_[id]);
    currentRecord_ = id;
}

ByteBuffer RecordFile::readRecord(int32_t id) {
    ByteBuffer record;
    readRecordInto(id, record);
    return record;
}

void RecordFile::readRecordInto(int32_t id, ByteBuffer& into) {
    into.clear();
    if (id < 0 || id >= recordCount_) return;
    moveTo(id);
    const int64_t length = recordLength(id);
    into.resize(static_cast<std::size_t>(length));
    data_.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(length));
    ++currentRecord_;
    if (data_.gcount() != length) {
        currentRecord_ = -1;  // position unknown: the next request seeks
        failData("", dataPath_, "cannot read record " + std::to_string(id));
    }
}

std::istream& RecordFile::recordStream(int32_t id) {
    if (id < 0 || id >= recordCount_) {
        failData("", dataPath_, "record " + std::to_string(id) + " does not exist");
    }
    moveTo(id);
    currentRecord_ = id + 1;
    return data_;
}

}  // namespace lodmatch
