/*
 * Checks a block file's pair count against its size, then hands out the pairs in batches through
 * one reused buffer. The constructor leaves the file just behind the 8-byte count, a restriction
 * may then move it to a later pair, and each batch continues where the last one ended.
 */
#include "blocking/block_reader.h"

#include <algorithm>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/input_file.h"

namespace lodmatch {

BlockReader::BlockReader(std::string path) : path_(std::move(path)) {
    file_ = openInputFile(path_);
    const int64_t size = fileSize(path_);
    // A file of 100 bytes has room for (100 - 8) / 8 = 11 pairs, so a count of 12 fails.
    pairCount_ = readI64(file_, path_);
    // Compared by division: a damaged count times 8 could overflow.
    if (pairCount_ < 0 || pairCount_ > (size - 8) / static_cast<int64_t>(sizeof(BlockPair))) {
        failData("", path_,
                 "pair count " + std::to_string(pairCount_) + " does not fit the file (" +
                     std::to_string(size) + " bytes)");
    }
    // Allocated at the largest batch size, 2^24 pairs or 128 MiB, so the batch size can change
    // between reads without a new buffer. The memory is left unset until a read fills it.
    buffer_ = std::make_unique_for_overwrite<BlockPair[]>(maximumBatchSize);
}

void BlockReader::restrictTo(const IdRange& range) {
    if (range.begin < 0 || range.begin > range.end || range.end > pairCount_) {
        failData("", path_,
                 "pairs " + std::to_string(range.begin) + " to " + std::to_string(range.end) +
                     " are not within its " + std::to_string(pairCount_) + " pairs");
    }
    // Pair 1000 starts at byte 8 + 1000 * 8 = 8008. From here the pair count means the size of the
    // range, and the delivered count, still 0, runs within it.
    file_.seekg(static_cast<std::streamoff>(8 + range.begin * 8));
    if (!file_) failData("", path_, "cannot seek to pair " + std::to_string(range.begin));
    pairCount_ = range.size();
}

void BlockReader::setBatchSize(int64_t n) {
    // Clamped while still 64 bits wide, so a huge n cannot wrap when narrowed.
    batchSize_ = static_cast<int32_t>(std::clamp<int64_t>(n, minimumBatchSize, maximumBatchSize));
}

std::span<const BlockPair> BlockReader::nextBatch() {
    const int64_t n = std::min<int64_t>(batchSize_, pairCount_ - delivered_);
    // A missing buffer means the reader was closed: it then returns an empty batch even if pairs
    // remain.
    if (n <= 0 || !buffer_) return {};
    const auto bytes = static_cast<std::streamsize>(n * static_cast<int64_t>(sizeof(BlockPair)));
    file_.read(reinterpret_cast<char*>(buffer_.get()), bytes);
    if (file_.gcount() != bytes) {
        failData("", path_,
                 "file ends after " + std::to_string(delivered_ + file_.gcount() / 8) + " of " +
                     std::to_string(pairCount_) + " pairs");
    }
    delivered_ += n;
    return {buffer_.get(), static_cast<std::size_t>(n)};
}

void BlockReader::close() {
    file_.close();
    buffer_.reset();
}

}  // namespace lodmatch
