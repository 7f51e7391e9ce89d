#include "distributed/part_merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/input_file.h"
#include "base/output_file.h"
#include "base/pair_key.h"
#include "base/shard.h"
#include "distributed/keyed_merge.h"

namespace lodmatch {
namespace {

constexpr int64_t headerBytes = 8;

struct Part {
    std::string path;
    int64_t count = 0;
    int64_t bytes = 0;  // of records
};

Part readPart(const std::string& path) {
    Part part{path, 0, fileSize(path) - headerBytes};
    std::ifstream in = openInputFile(path);
    part.count = readI64(in, path);
    if (part.count < 0 || part.bytes < 0 || (part.count == 0) != (part.bytes == 0)) {
        failData("", path, "count " + std::to_string(part.count) + " does not fit the file");
    }
    return part;
}

// The size of one record, the same in every part that holds any.
int64_t recordSize(const std::vector<Part>& parts) {
    int64_t size = 0;
    for (const Part& part : parts) {
        if (part.count == 0) continue;
        if (part.bytes % part.count != 0 || (size != 0 && part.bytes / part.count != size)) {
            failData("", part.path, "its records are not of the size of the other parts' records");
        }
        size = part.bytes / part.count;
    }
    return size;
}

PairKey keyAt(const Part& part, int64_t index, int64_t size, bool block) {
    std::ifstream in = openInputFile(part.path);
    return readRecordKey(in, part.path, index, size, block);
}

// Whether each part's first pair follows the last pair of the part before: the parts of a
// split by target ranges, joined as they are. If not, `misplaced` and `before` name the first
// part that does not and the part before it.
bool partsFollow(const std::vector<Part>& parts, int64_t size, bool block, const Part** misplaced,
                 const Part** before) {
    const Part* previous = nullptr;
    for (const Part& part : parts) {
        if (part.count == 0) continue;
        if (previous &&
            keyAt(*previous, previous->count - 1, size, block) >= keyAt(part, 0, size, block)) {
            *misplaced = &part;
            *before = previous;
            return false;
        }
        previous = &part;
    }
    return true;
}

}  // namespace

bool mergeParts(const std::string& output, const std::string& name, int32_t count,
                const std::string& suffix) {
    std::vector<std::string> paths;
    std::vector<std::string> missing;
    for (int32_t i = 0; i < count; ++i) {
        std::string path = output + partName(name, i, count) + "." + suffix;
        (fileExists(path) ? paths : missing).push_back(std::move(path));
    }
    if (paths.empty()) return false;
    if (!missing.empty()) failData("", missing.front(), "part missing (the others exist)");

    std::vector<Part> parts;
    int64_t total = 0;
    for (const std::string& path : paths) {
        parts.push_back(readPart(path));
        total += parts.back().count;
    }
    const int64_t size = recordSize(parts);
    const bool block = suffix == "block";
    if (block && size != 0 && size != 8) failData("", paths.front(), "not a block file");
    const std::string wholePath = output + name + "." + suffix;
    const Part* misplaced = nullptr;
    const Part* before = nullptr;
    if (!partsFollow(parts, size, block, &misplaced, &before)) {
        // Block parts cover consecutive target ranges; score parts may instead each hold the
        // pairs of a range of sources, their records interleaving in pair order.
        if (block)
            failData("", misplaced->path, "its pairs do not follow those of " + before->path);
        std::vector<RecordRange> ranges;
        for (const Part& part : parts) ranges.push_back({part.path, 0, part.count});
        OutputFile whole(wholePath);
        whole.write(&total, sizeof(total));
        mergeByPairKey(ranges, size, whole);
        whole.commit();
        for (const std::string& path : paths) std::remove(path.c_str());
        return true;
    }

    // The first part becomes the whole: the others follow its records and its count becomes
    // the total, so its bytes (all of them with one rank) are never copied.
    OutputFile whole(wholePath, parts.front().path);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        whole.appendFileBytes(parts[i].path, headerBytes, parts[i].bytes);
    }
    whole.overwrite(0, &total, sizeof(total));
    whole.commit();
    for (std::size_t i = 1; i < paths.size(); ++i) std::remove(paths[i].c_str());
    return true;
}

namespace {

// The K score parts "<output><partName(partsName, i, K)>.score", and their records in all.
std::vector<Part> readScoreParts(const std::string& output, const std::string& partsName,
                                 int32_t count, int64_t& records) {
    std::vector<Part> parts;
    records = 0;
    for (int32_t i = 0; i < count; ++i) {
        parts.push_back(readPart(output + partName(partsName, i, count) + ".score"));
        records += parts.back().count;
    }
    return parts;
}

// The shard's range of the block file's pairs, as record ranges of the K score parts.
struct ShareRanges {
    std::vector<RecordRange> ranges;
    IdRange share;
    int64_t recordBytes = 0;
};

ShareRanges scoreShareRanges(const std::string& output, const std::string& partsName,
                             const std::string& blockPath, const Shard& shard) {
    int64_t pairs = 0;
    const std::vector<Part> parts = readScoreParts(output, partsName, shard.count, pairs);
    ShareRanges out;
    out.recordBytes = recordSize(parts);
    const int64_t size = out.recordBytes;
    // This piece's pairs: its share of the block file's, from the key of its first pair to
    // the key of the next piece's first.
    const Part block = readPart(blockPath);
    if (block.count != pairs || (block.count > 0 && block.bytes != 8 * block.count)) {
        failData("", blockPath, "does not hold the pairs of the score parts");
    }
    out.share = shard.share(block.count);
    int64_t count = 0;
    if (out.share.size() > 0) {
        const PairKey low = keyAt(block, out.share.begin, 8, true);
        const bool last = out.share.end >= block.count;
        const PairKey high = last ? INT64_MAX : keyAt(block, out.share.end, 8, true);
        for (const Part& part : parts) {
            const int64_t begin = firstRecordFrom(part.path, part.count, size, low);
            const int64_t end =
                last ? part.count : firstRecordFrom(part.path, part.count, size, high);
            out.ranges.push_back({part.path, begin, std::max(begin, end)});
            count += out.ranges.back().end - out.ranges.back().begin;
        }
    }
    if (count != out.share.size()) {
        failData("", blockPath, "its pairs are not those of the score parts");
    }
    return out;
}

}  // namespace

ScoreShape scorePartsShape(const std::string& output, const std::string& partsName, int32_t count) {
    ScoreShape shape;
    shape.recordBytes = recordSize(readScoreParts(output, partsName, count, shape.count));
    return shape;
}

void writeScoreShareInPlace(const std::string& output, const std::string& partsName,
                            const std::string& blockPath, const Shard& shard,
                            const std::string& wholePath) {
    const ShareRanges share = scoreShareRanges(output, partsName, blockPath, shard);
    if (share.share.size() == 0) return;
    // Closed on every way out, a failed write's too.
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) ::close(fd);
        }
    } whole{::open(wholePath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (whole.fd < 0) failData("", wholePath, systemReason("cannot open it to write"));
    int64_t at = headerBytes + share.share.begin * share.recordBytes;
    mergeByPairKey(share.ranges, share.recordBytes, [&](const char* data, std::size_t size) {
        writeAllAt(whole.fd, data, size, at, wholePath, "cannot write");
        at += static_cast<int64_t>(size);
    });
    const int fd = std::exchange(whole.fd, -1);
    if (::close(fd) != 0) failData("", wholePath, systemReason("cannot write"));
}

}  // namespace lodmatch
