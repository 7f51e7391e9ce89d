// The score file: the scored candidate pairs of the match job, in block-file order.
//
//   i64 N                       number of records
//   plain mode, N x 12 bytes:   i32 source, i32 target, f32 score
//   detailed mode, N records:   i32 source, i32 target, f32 weight, i32 n, n x f32 values
//                               (n = the configuration's comparison count, the same for all)
//
// A plain file is exactly 8 + 12 N bytes.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/binary_io.h"

namespace lodmatch {

// The records of a score file: a plain record is written as it lies in memory.
struct ScoreEntry {
    int32_t source = 0;
    int32_t target = 0;
    float score = 0;
};
static_assert(sizeof(ScoreEntry) == 12);

struct ScoreEntryEx {
    int32_t source = 0;
    int32_t target = 0;
    float weight = 0;
    std::vector<float> values;  // one per comparison; unselected ones stay 0
};

inline constexpr std::size_t scoreHeaderBytes = 8;
inline constexpr std::size_t plainScoreRecordBytes = 12;

// Streams the records of a plain score file in chunks. Opening checks that the file holds
// exactly the records its count announces, so a detailed or truncated file is refused.
class PlainScoreReader {
  public:
    explicit PlainScoreReader(const std::string& path);

    int64_t count() const { return count_; }

    // Calls visit(const ScoreEntry&) for every record in file order; may be called again.
    template <typename Visit>
    void forEach(Visit visit) {
        forEachIn(0, count_, visit);
    }

    // The same for records [begin, end) (REQUIRES: 0 <= begin <= end <= count()).
    template <typename Visit>
    void forEachIn(int64_t begin, int64_t end, Visit visit) {
        seekRecord(begin);
        std::vector<ScoreEntry> chunk(chunkRecords);
        for (int64_t done = begin; done < end;) {
            const std::size_t n = readChunk(chunk, end - done);
            for (std::size_t i = 0; i < n; ++i) visit(chunk[i]);
            done += static_cast<int64_t>(n);
        }
    }

  private:
    // 96 KB: the chunk stays in the processor's cache beside the arrays that a pass over the
    // records reads at random (the filter's best scores), where a larger one pushed them out.
    static constexpr std::size_t chunkRecords = 1 << 13;
    void seekRecord(int64_t record);
    std::size_t readChunk(std::vector<ScoreEntry>& chunk, int64_t left);

    std::string path_;
    std::ifstream in_;
    int64_t count_ = 0;
};

// Streams the records of a detailed score file one at a time.
class DetailedScoreReader {
  public:
    // Fails (exit 1) when the file is missing or its count cannot fit its size.
    explicit DetailedScoreReader(const std::string& path);

    int64_t count() const { return count_; }
    int64_t fileBytes() const { return size_; }

    // Reads the next record (REQUIRES: fewer than count() read); fails (exit 1) when the file
    // ends early or a value count is negative or larger than the bytes left.
    void next(ScoreEntryEx& record);

  private:
    std::string path_;
    std::ifstream in_;
    int64_t size_ = 0;
    int64_t count_ = 0;
    int64_t read_ = 0;
};

// Reads a whole detailed score file. Fails (exit 1) naming the file when it is missing,
// shorter than its counts say, or holds records of differing value counts.
std::vector<ScoreEntryEx> readScoreList(const std::string& path);

// Appends one detailed record in file layout.
void appendDetailedRecord(ByteBuffer& out, const ScoreEntryEx& record);

}  // namespace lodmatch
