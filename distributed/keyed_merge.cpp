#include "distributed/keyed_merge.h"

#include <cstring>
#include <fstream>
#include <queue>

#include "base/failure.h"
#include "base/input_file.h"

namespace lodmatch {
namespace {

constexpr int64_t headerBytes = 8;
// What the parts' chunks take together, whatever their count; and the fewest records a chunk
// holds however many parts there are.
constexpr int64_t chunkBytesTogether = 32 << 20;
constexpr int64_t fewestChunkRecords = 256;
constexpr int64_t outputChunkRecords = 1 << 16;

// Reads one part's range of records a chunk at a time.
class PartCursor {
  public:
    // Loads the first record at once, so key() and record() are usable right away unless the range
    // is empty, in which case done() is already true.
    PartCursor(const RecordRange& range, int64_t recordBytes, int64_t chunkRecords)
        : path_(range.path),
          in_(openInputFile(path_)),
          recordBytes_(recordBytes),
          chunkRecords_(chunkRecords),
          left_(range.end - range.begin) {
        in_.seekg(static_cast<std::streamoff>(headerBytes + range.begin * recordBytes));
        advance();
    }

    bool done() const { return at_ >= end_; }
    PairKey key() const { return key_; }
    const char* record() const { return chunk_.data() + at_; }
    const std::string& path() const { return path_; }

    void advance() {
        at_ += recordBytes_;
        if (at_ >= end_) {
            // Leaves at_ past end_, which makes done() true; key_ then still holds the last
            // record's key and record() must not be used.
            if (left_ == 0) return;
            const int64_t records = std::min(left_, chunkRecords_);
            chunk_.resize(static_cast<std::size_t>(records * recordBytes_));
            in_.read(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
            if (in_.gcount() != static_cast<std::streamsize>(chunk_.size()))
                failData("", path_, "ends before the records its count announces");
            left_ -= records;
            at_ = 0;
            end_ = static_cast<int64_t>(chunk_.size());
        }
        key_ = recordKey(record(), false);
    }

  private:
    std::string path_;
    std::ifstream in_;
    int64_t recordBytes_;
    int64_t chunkRecords_;
    int64_t left_;
    std::vector<char> chunk_;
    // Any start that reaches end_ after one step would do: with records of 16 bytes at_ becomes
    // 15, which is past end_ = 0, so the first chunk is read.
    int64_t at_ = -1;  // advance() moves it to the first record
    int64_t end_ = 0;
    PairKey key_ = 0;
};

}  // namespace

PairKey recordKey(const char* record, bool blockRecord) {
    if (blockRecord) {
        PairKey key;
        // Copied because a record inside a byte buffer need not be aligned for a PairKey.
        std::memcpy(&key, record, sizeof(key));
        return key;
    }
    int32_t ids[2];
    std::memcpy(ids, record, sizeof(ids));
    return makePairKey(ids[0], ids[1]);
}

PairKey readRecordKey(std::istream& in, const std::string& path, int64_t index, int64_t recordBytes,
                      bool blockRecord) {
    // Eight bytes are enough for either layout, a whole key or two 32-bit ids, however long the
    // record is. Record 3 of 16 bytes starts at 8 + 3 * 16 = 56.
    char record[8];
    in.seekg(static_cast<std::streamoff>(headerBytes + index * recordBytes));
    in.read(record, sizeof(record));
    if (in.gcount() != sizeof(record)) failData("", path, "ends before its records");
    return recordKey(record, blockRecord);
}

int64_t firstRecordFrom(const std::string& path, int64_t count, int64_t recordBytes, PairKey key) {
    std::ifstream in = openInputFile(path);
    int64_t low = 0;
    int64_t high = count;
    // Records before low have smaller keys, and those from high on have keys of at least `key`.
    // For keys 10, 20, 30, 40 and key 25, middle 2 sets high to 2, then middle 1 sets low to 2,
    // the answer.
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (readRecordKey(in, path, middle, recordBytes, false) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void mergeByPairKey(const std::vector<RecordRange>& ranges, int64_t recordBytes, OutputFile& out) {
    mergeByPairKey(ranges, recordBytes,
                   [&](const char* data, std::size_t size) { out.write(data, size); });
}

void mergeByPairKey(const std::vector<RecordRange>& ranges, int64_t recordBytes,
                    const std::function<void(const char* data, std::size_t size)>& write) {
    std::vector<PartCursor> parts;
    parts.reserve(ranges.size());
    // Parts without a record in their range are not even opened: of many parts, a piece of the
    // whole draws on a few.
    std::vector<const RecordRange*> drawn;
    for (const RecordRange& range : ranges) {
        if (range.end > range.begin) drawn.push_back(&range);
    }
    const int64_t chunkRecords =
        std::max(fewestChunkRecords,
                 chunkBytesTogether /
                     std::max<int64_t>(1, static_cast<int64_t>(drawn.size()) * recordBytes));
    for (const RecordRange* range : drawn) parts.emplace_back(*range, recordBytes, chunkRecords);
    // The parts' current keys, least on top; a part leaves once its records are out.
    using Head = std::pair<PairKey, std::size_t>;
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].done()) heads.emplace(parts[i].key(), i);
    }
    std::vector<char> buffer;
    buffer.reserve(static_cast<std::size_t>(outputChunkRecords * recordBytes));
    bool any = false;
    PairKey last = 0;
    while (!heads.empty()) {
        const std::size_t i = heads.top().second;
        heads.pop();
        PartCursor& part = parts[i];
        // The part's records up to the next part's current key go out in one run.
        const PairKey next = heads.empty() ? INT64_MAX : heads.top().first;
        do {
            if (any && part.key() <= last)
                failData("", part.path(),
                         "its records are not in pair order with the other parts'");
            any = true;
            last = part.key();
            buffer.insert(buffer.end(), part.record(), part.record() + recordBytes);
            if (buffer.size() >= buffer.capacity()) {
                write(buffer.data(), buffer.size());
                buffer.clear();
            }
            part.advance();
        } while (!part.done() && part.key() < next);
        if (!part.done()) heads.emplace(part.key(), i);
    }
    if (!buffer.empty()) write(buffer.data(), buffer.size());
}

}  // namespace lodmatch
