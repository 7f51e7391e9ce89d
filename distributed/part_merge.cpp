#include "distributed/part_merge.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/input_file.h"
#include "base/output_file.h"
#include "base/pair_key.h"
#include "base/shard.h"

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

PairKey keyAt(const Part& part, int64_t index) {
    std::ifstream in = openInputFile(part.path);
    in.seekg(static_cast<std::streamoff>(headerBytes + index * 8));
    return readI64(in, part.path);
}

// Block parts cover consecutive target ranges: each part's first pair follows the last pair
// of the part before.
void checkPairOrder(const std::vector<Part>& parts) {
    const Part* previous = nullptr;
    for (const Part& part : parts) {
        if (part.count == 0) continue;
        if (previous && keyAt(*previous, previous->count - 1) >= keyAt(part, 0)) {
            failData("", part.path, "its pairs do not follow those of " + previous->path);
        }
        previous = &part;
    }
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
    if (suffix == "block") {
        if (size != 0 && size != 8) failData("", paths.front(), "not a block file");
        checkPairOrder(parts);
    }

    // The first part becomes the whole: the others follow its records and its count becomes
    // the total, so its bytes (all of them with one rank) are never copied.
    OutputFile whole(output + name + "." + suffix, parts.front().path);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        whole.appendFileBytes(parts[i].path, headerBytes, parts[i].bytes);
    }
    whole.overwrite(0, &total, sizeof(total));
    whole.commit();
    for (std::size_t i = 1; i < paths.size(); ++i) std::remove(paths[i].c_str());
    return true;
}

}  // namespace lodmatch
