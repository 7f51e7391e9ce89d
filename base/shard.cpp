/*
 * Reads "i/K", works out the range of ids it covers and names its files. Texts and names count
 * shares from 1, Shard from 0; parseShard and partName convert.
 */
#include "base/shard.h"

#include <cstdlib>

#include "base/failure.h"

namespace lodmatch {
namespace {

constexpr int64_t largestShardCount = 4096;

// A whole number from 1 to largestShardCount, or -1.
int64_t shardNumber(const std::string& text) {
    // Checked before atoll, which reports no errors: four digits cannot overflow, and signs or
    // spaces are refused.
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    const int64_t value = std::atoll(text.c_str());
    return value >= 1 && value <= largestShardCount ? value : -1;
}

}  // namespace

// A share ends where the next begins, by the same formula: 10 ids in 3 shares give [0, 3), [3, 6)
// and [6, 10).
IdRange Shard::share(int64_t total) const {
    // total * K fits: ids and pair counts stay far below 2^50.
    return {total * index / count, total * (index + 1) / count};
}

Shard parseShard(const std::string& key, const std::string& text) {
    const std::size_t slash = text.find('/');
    const int64_t index = slash == std::string::npos ? -1 : shardNumber(text.substr(0, slash));
    // The split is at the first slash, so "1/2/3" fails on "2/3".
    const int64_t count = slash == std::string::npos ? -1 : shardNumber(text.substr(slash + 1));
    if (index < 1 || count < 1 || index > count) {
        failUsage(key, text,
                  "must be i/K with 1 <= i <= K <= " + std::to_string(largestShardCount));
    }
    return {static_cast<int32_t>(index - 1), static_cast<int32_t>(count)};
}

std::string partName(const std::string& name, int32_t index, int32_t count) {
    return name + "-part" + std::to_string(index + 1) + "of" + std::to_string(count);
}

}  // namespace lodmatch
