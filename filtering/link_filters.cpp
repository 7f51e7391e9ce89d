#include "filtering/link_filters.h"

#include "filtering/mutual_best.h"

#include <algorithm>
#include <fstream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/input_file.h"
#include "matching/configuration.h"
#include "matching/score_file.h"
#include "base/hash_map.h"

namespace lodmatch {
namespace {

constexpr std::size_t chunkRecords = 1024;

// Streams the records of a plain score file in chunks; checks first that the file holds
// exactly the records its count announces, so a detailed or truncated file is refused.
class PlainScoreReader {
public:
    explicit PlainScoreReader(const std::string& path) : path_(path), in_(openInputFile(path)) {
        const int64_t size = fileSize(path);
        if (size < 0) failData("", path, systemReason("cannot read file"));
        count_ = readI64(in_, path);
        // Compared by division: count * 12 could overflow for a damaged count.
        const int64_t records = (size - static_cast<int64_t>(scoreHeaderBytes)) /
                                static_cast<int64_t>(plainScoreRecordBytes);
        if (count_ < 0 || count_ > records) {
            failData("", path, "holds fewer records than its count says (truncated?)");
        }
        const int64_t expected = static_cast<int64_t>(scoreHeaderBytes) +
                                 count_ * static_cast<int64_t>(plainScoreRecordBytes);
        if (size > expected) {
            failData("", path, "records are longer than 12 bytes: a detailed score file cannot be filtered");
        }
    }

    template <typename Visit>
    void forEach(Visit visit) {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(scoreHeaderBytes));
        std::vector<ScoreEntry> chunk(chunkRecords);
        for (int64_t done = 0; done < count_;) {
            const auto n = static_cast<std::size_t>(std::min<int64_t>(chunkRecords, count_ - done));
            const auto bytes = static_cast<std::streamsize>(n * sizeof(ScoreEntry));
            in_.read(reinterpret_cast<char*>(chunk.data()), bytes);
            if (in_.gcount() != bytes) failData("", path_, "read error");
            for (std::size_t i = 0; i < n; ++i) visit(chunk[i]);
            done += static_cast<int64_t>(n);
        }
    }

private:
    std::string path_;
    std::ifstream in_;
    int64_t count_ = 0;
};

}  // namespace

std::vector<ScoredPair> filterByRatio(const std::string& scorePath, float ratio, float threshold) {
    PlainScoreReader reader(scorePath);
    MutualBestSelection selection(ratio, threshold);
    reader.forEach([&](const ScoreEntry& r) { selection.observe(r.source, r.target, r.score); });
    std::vector<ScoredPair> links;
    reader.forEach([&](const ScoreEntry& r) {
        if (selection.keeps(r.source, r.target, r.score)) {
            links.push_back({makePairKey(r.source, r.target), r.score});
        }
    });
    return links;
}

std::vector<ScoredPair> filterTopK(const std::string& scorePath, int32_t k, float threshold) {
    PlainScoreReader reader(scorePath);
    const MutualBestSelection rule(1.0f, threshold);  // only its eligibility test is used
    HashMap<int32_t, std::size_t> listOf;  // source -> index into `lists`
    std::vector<std::vector<ScoreEntry>> lists;
    const auto capacity = static_cast<std::size_t>(std::max(k, 0));
    reader.forEach([&](const ScoreEntry& record) {
        if (!rule.eligible(record.score) || capacity == 0) return;
        auto [it, added] = listOf.try_emplace(record.source, lists.size());
        if (added) {
            lists.emplace_back();
            // A list grows to k only as records come: a huge k must not reserve memory.
            lists.back().reserve(std::min<std::size_t>(capacity, 16));
        }
        std::vector<ScoreEntry>& list = lists[it->second];
        if (list.size() == capacity) {
            if (record.score <= list.front().score) return;
            list.erase(list.begin());
        }
        // Before the first record whose score is not less than the new one.
        auto at = std::find_if(list.begin(), list.end(),
                               [&](const ScoreEntry& other) { return other.score >= record.score; });
        list.insert(at, record);
    });
    std::vector<ScoredPair> links;
    for (const std::vector<ScoreEntry>& list : lists) {
        for (const ScoreEntry& record : list) {
            links.push_back({makePairKey(record.source, record.target), record.score});
        }
    }
    return links;
}

}  // namespace lodmatch
