/*
 * Cuts a match into ranges of source ids and keeps each range's records in a temporary file until
 * they are merged. The same bounds must serve scoring and merging, since passOf decides both which
 * pass scores a pair and which file its record is read from. A PassFile is written, rewound, then
 * read strictly forward.
 */
#include "matching/source_passes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/temporary_files.h"

namespace lodmatch {

std::vector<int32_t> sourcePassBounds(int32_t sources, int64_t entryBytes, int64_t budget) {
    return sourcePassBounds(0, sources, entryBytes, budget);
}

std::vector<int32_t> sourcePassBounds(int32_t first, int32_t sources, int64_t entryBytes,
                                      int64_t budget) {
    sources = std::max(sources, 0);
    int64_t passes = 1;
    if (entryBytes > budget) {
        // Rounds up: 250 bytes against a budget of 100 take 3 passes. A budget of zero or less
        // cannot be a divisor, so it asks for the maximum.
        passes = budget <= 0 ? maximumSourcePasses : (entryBytes + budget - 1) / budget;
        passes = std::clamp<int64_t>(passes, 1,
                                     std::min<int64_t>(std::max(sources, 1), maximumSourcePasses));
    }
    std::vector<int32_t> bounds;
    // Multiplying before dividing puts the last bound exactly on first + sources: 10 sources in 3
    // passes give 0, 3, 6, 10. The product needs 64 bits.
    for (int64_t k = 0; k <= passes; ++k)
        bounds.push_back(first + static_cast<int32_t>(static_cast<int64_t>(sources) * k / passes));
    return bounds;
}

IdRange sourceShare(const Shard& shard, int32_t records) {
    IdRange share = shard.share(std::max(records, 0));
    if (shard.index == 0) share.begin = INT64_MIN;
    if (shard.index == shard.count - 1) share.end = INT64_MAX;
    return share;
}

MatchShare matchShare(const Shard& shard, int64_t pairCount, int32_t records) {
    int32_t sourceRanges = std::clamp(shard.count, 1, sourceRangesAlone);
    // Ends at shard.count at the latest, which divides itself. 8 shares become 4 source ranges by
    // 2 pair ranges, 6 shares 6 by 1, 32 shares 8 by 4.
    while (int64_t{sourceRanges} * sourceRanges < shard.count || shard.count % sourceRanges != 0)
        ++sourceRanges;
    const int32_t pairRanges = shard.count / sourceRanges;
    const Shard pairs{shard.index / sourceRanges, pairRanges};
    const Shard sources{shard.index % sourceRanges, sourceRanges};
    return {pairs.share(pairCount), sourceShare(sources, records), sourceRanges};
}

std::size_t passOf(const std::vector<int32_t>& bounds, int32_t source) {
    if (source < bounds.front() || source >= bounds.back()) return 0;
    // An id equal to a bound belongs to the range it starts: with bounds 0, 3, 6, 10, id 6 is in
    // pass 2.
    return static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), source) -
                                    bounds.begin() - 1);
}

PassFile::PassFile(const std::string& nearPath) {
    const int descriptor = createTemporaryFile(nearPath, path_);
    file_ = ::fdopen(descriptor, "wb");
    if (!file_) {
        // Saved before close and remove can overwrite errno. The file is removed by hand because
        // no destructor runs for an object whose constructor fails.
        const int error = errno;
        ::close(descriptor);
        std::remove(path_.c_str());
        forgetTemporary(path_);
        failData("", path_, std::strerror(error));
    }
}

PassFile::~PassFile() {
    if (file_) std::fclose(file_);
    std::remove(path_.c_str());
    forgetTemporary(path_);
}

void PassFile::write(const void* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size)
        failData("", path_, std::string("cannot write: ") + std::strerror(errno));
}

void PassFile::rewind() {
    // Closing flushes the buffer, so a late write error shows here. A null file_ then keeps the
    // destructor from closing twice.
    const bool written = std::fclose(file_) == 0;
    file_ = written ? std::fopen(path_.c_str(), "rb") : nullptr;
    if (!file_) failData("", path_, std::string("cannot read back: ") + std::strerror(errno));
}

void PassFile::read(void* data, std::size_t size) {
    if (size > 0 && std::fread(data, 1, size, file_) != size)
        failData("", path_, "ends before the pairs of its pass");
}

void mergePassFiles(BlockReader& reader, const IdRange& share, const std::vector<int32_t>& bounds,
                    std::vector<std::unique_ptr<PassFile>>& passes, std::size_t recordBytes,
                    OutputFile& out) {
    for (auto& pass : passes) pass->rewind();
    std::vector<char> records;
    while (true) {
        const std::span<const BlockPair> batch = reader.nextBatch();
        if (batch.empty()) break;
        records.resize(batch.size() * recordBytes);
        std::size_t kept = 0;
        for (const BlockPair& pair : batch) {
            if (!share.contains(pair.source)) continue;
            // No seek is needed: each pass file is in block order, so its next record is this
            // pair's, provided scoring kept the same pairs.
            passes[passOf(bounds, pair.source)]->read(&records[kept * recordBytes], recordBytes);
            ++kept;
        }
        out.write(records.data(), kept * recordBytes);
    }
}

}  // namespace lodmatch
