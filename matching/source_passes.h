// Scoring within a memory budget: when the source entries a run would hold do not fit, the
// block file is scored in passes over ranges of source ids, each pass holding only its range's
// entries and writing its records to a pass file in block order. A last pass walks the block
// file once more and takes each pair's record from the pass file of its source's range, so the
// score file is the one a single pass writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "base/output_file.h"
#include "base/shard.h"
#include "blocking/block_reader.h"

namespace lodmatch {

// Every pass reads the whole block file: beyond this many, a budget too small to keep is
// exceeded rather than the run slowed without end.
inline constexpr int64_t maximumSourcePasses = 64;

// Source id ranges: bounds[k] .. bounds[k + 1] for pass k, bounds.front() 0 and bounds.back()
// `sources`. One range when `entryBytes` (what holding every source entry takes) fits in
// `budget`; otherwise equal ranges, as many as make each range's share fit (at most one a
// source, at most maximumSourcePasses).
std::vector<int32_t> sourcePassBounds(int32_t sources, int64_t entryBytes, int64_t budget);

// The same over the source ids [first, first + sources).
std::vector<int32_t> sourcePassBounds(int32_t first, int32_t sources, int64_t entryBytes,
                                      int64_t budget);

// The pass of a source id; ids outside every range (they have no record) go to the first.
std::size_t passOf(const std::vector<int32_t>& bounds, int32_t source);

// The source ids one share of a split over sources takes: share i of K of the ids
// [0, records), the first share also taking every id below and the last every id beyond (ids
// without a record); the whole run takes every id.
IdRange sourceShare(const Shard& shard, int32_t records);

// What one share of a split match scores: a contiguous range of the block file's pairs, and of
// those the ones whose source lies in a range of source ids. Splitting by pairs alone would
// leave every share holding nearly every source entry (the block file is ordered by target);
// by sources alone every share reads the whole block file, which takes a one-thread share
// about a fourteenth of the time scoring all its pairs would. So the K shares form a grid of
// pairRanges x sourceRanges = K, sourceRanges the least divisor of K not below
// max(sqrt(K), min(K, sourceRangesAlone)): up to that many shares split the sources alone,
// more about as many ways each. Share i takes pair range i / sourceRanges and source range
// i % sourceRanges.
inline constexpr int32_t sourceRangesAlone = 4;
struct MatchShare {
    IdRange pairs;
    IdRange sources;
    int32_t sourceRanges = 1;
};
MatchShare matchShare(const Shard& shard, int64_t pairCount, int32_t records);

// Which pairs a pass scores: those whose source lies in the share and, with pass bounds, in
// the pass's range.
struct SourceFilter {
    IdRange share{INT64_MIN, INT64_MAX};
    const std::vector<int32_t>* bounds = nullptr;
    std::size_t pass = 0;

    bool keeps(int32_t source) const {
        return share.contains(source) && (!bounds || passOf(*bounds, source) == pass);
    }
    bool wholeShare() const { return share.begin == INT64_MIN && share.end == INT64_MAX; }
    bool keepsAll() const { return !bounds && wholeShare(); }
};

// A temporary file of one pass's records, removed when the object goes.
class PassFile {
  public:
    explicit PassFile(const std::string& nearPath);
    ~PassFile();
    PassFile(const PassFile&) = delete;
    PassFile& operator=(const PassFile&) = delete;

    void write(const void* data, std::size_t size);
    void write(const ByteBuffer& bytes) { write(bytes.data(), bytes.size()); }
    // Ends writing and starts reading from the first byte.
    void rewind();
    // Reads exactly `size` bytes; fails (exit 1) when the file ends first.
    void read(void* data, std::size_t size);

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// The last pass: for every pair the reader delivers whose source lies in `share`, the next
// record of its source's pass file, `recordBytes` each, written to `out` in block order.
void mergePassFiles(BlockReader& reader, const IdRange& share, const std::vector<int32_t>& bounds,
                    std::vector<std::unique_ptr<PassFile>>& passes, std::size_t recordBytes,
                    OutputFile& out);

}  // namespace lodmatch
