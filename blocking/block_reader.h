// Reads a block file in batches of candidate pairs.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "base/shard.h"

namespace lodmatch {

// A pair as handed out: the key's low 32 bits, then its high 32 bits. On a little-endian
// machine this is exactly the key's byte layout, so batches are read straight into pairs.
struct BlockPair {
    int32_t source;
    int32_t target;
};
static_assert(sizeof(BlockPair) == 8);

class BlockReader {
  public:
    static constexpr int32_t minimumBatchSize = 32768;
    static constexpr int32_t maximumBatchSize = 1 << 24;

    // Opens the file and reads its count. Fails (exit 1) when the file is missing, shorter than
    // its 8-byte header, or its count is negative.
    explicit BlockReader(std::string path);
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    int64_t pairCount() const { return pairCount_; }
    int64_t delivered() const { return delivered_; }
    int32_t batchSize() const { return batchSize_; }

    // Delivers only the pairs [range.begin, range.end) of the file from here on: one share of
    // a run split over processes. Fails (exit 1) when the range is not within the file's
    // pairs. REQUIRES: no batch read yet.
    void restrictTo(const IdRange& range);

    // Clamps n to minimumBatchSize .. maximumBatchSize.
    void setBatchSize(int64_t n);

    // The next min(batchSize, pairCount - delivered) pairs in file order; empty once all are
    // delivered. Valid until the next call. Fails (exit 1) when the file ends early.
    std::span<const BlockPair> nextBatch();

    void close();

  private:
    std::ifstream file_;
    std::unique_ptr<BlockPair[]> buffer_;
    int32_t batchSize_ = minimumBatchSize;
    int64_t delivered_ = 0;
    int64_t pairCount_ = 0;
    std::string path_;
};

}  // namespace lodmatch
