/*
 * Writes pair keys behind a count and reads them back, checking the count against the file size
 * before memory is allocated for it. Keys are stored in the order given: sorting and removing
 * repeats is up to the caller.
 */
#include "blocking/block_file.h"

#include <cstring>
#include <fstream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/input_file.h"
#include "base/output_file.h"

namespace lodmatch {

void writeBlockFile(const std::string& path, std::span<const PairKey> keys) {
    OutputFile file(path);
    const auto count = static_cast<int64_t>(keys.size());
    file.write(&count, sizeof(count));
    file.write(keys.data(), keys.size() * sizeof(PairKey));
    file.commit();
}

int64_t readBlockCount(const std::string& path) {
    std::ifstream in = openInputFile(path);
    const int64_t size = fileSize(path);
    if (size < 0) failData("", path, systemReason("cannot read file"));
    const int64_t count = readI64(in, path);
    // Dividing the size avoids the overflow that multiplying a corrupt count by 8 could cause. A
    // 24-byte file has room for (24 - 8) / 8 = 2 keys, so a count of 3 fails.
    if (count < 0 || count > (size - static_cast<int64_t>(blockHeaderBytes)) / 8) {
        failData("", path, "pair count " + std::to_string(count) + " does not match the file size");
    }
    return count;
}

std::vector<PairKey> readBlockKeys(const std::string& path) {
    const int64_t count = readBlockCount(path);
    const ByteBuffer file = readRequiredFile(path);
    std::vector<PairKey> keys(static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(keys.data(), file.data() + blockHeaderBytes, keys.size() * 8);
    return keys;
}

}  // namespace lodmatch
