#include "filtering/link_filters.h"

#include <algorithm>
#include <fstream>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/hash_map.h"
#include "base/input_file.h"
#include "base/worker_threads.h"
#include "filtering/mutual_best.h"
#include "matching/configuration.h"
#include "matching/score_file.h"

namespace lodmatch {

std::vector<ScoredPair> filterByRatio(const std::string& scorePath, float ratio, float threshold,
                                      int32_t threads, std::size_t recordsPerThread) {
    // Each thread reads a run of the file on its own; the best scores are the highest of the
    // runs' bests, and the runs' links joined in order are the file's.
    const int64_t count = PlainScoreReader(scorePath).count();
    const std::size_t runs = static_cast<std::size_t>(std::max(threads, 1));
    std::vector<MutualBestSelection> selections(runs, MutualBestSelection(ratio, threshold));
    // A record scoring below ratio x the best seen so far of its source or target can never be
    // a link, since the final bests are no lower; with a ratio of 0 or more, the first pass
    // keeps only the others, and the second pass reads them instead of the file. On files in
    // rising score order nearly every record stays a contender: past a bound a run stops
    // keeping them and reads its part of the file again.
    std::vector<std::vector<ScoreEntry>> contenders(runs);
    std::vector<uint8_t> rereads(runs, ratio >= 0.0f ? 0 : 1);
    std::vector<std::pair<std::size_t, std::size_t>> ranges(runs);
    std::vector<std::vector<ScoredPair>> links(runs);
    runOverShares(
        static_cast<std::size_t>(count), threads,
        [&](std::size_t begin, std::size_t end, int32_t run) {
            const auto r = static_cast<std::size_t>(run);
            ranges[r] = {begin, end};
            MutualBestSelection& selection = selections[r];
            std::vector<ScoreEntry>& kept = contenders[r];
            const std::size_t bound = std::max<std::size_t>((end - begin) / 4, 1 << 16);
            PlainScoreReader reader(scorePath);
            reader.forEachIn(
                static_cast<int64_t>(begin), static_cast<int64_t>(end),
                [&](const ScoreEntry& record) {
                    selection.observe(record.source, record.target, record.score);
                    if (rereads[r] || !selection.keeps(record.source, record.target, record.score))
                        return;
                    if (kept.size() == bound) {
                        rereads[r] = 1;
                        std::vector<ScoreEntry>().swap(kept);
                        return;
                    }
                    kept.push_back(record);
                });
        },
        recordsPerThread);
    for (std::size_t i = 1; i < runs; ++i) selections[0].observeAll(selections[i]);
    const MutualBestSelection& selection = selections[0];
    const auto keep = [&](const ScoreEntry& record, std::vector<ScoredPair>& out) {
        if (selection.keeps(record.source, record.target, record.score))
            out.push_back({makePairKey(record.source, record.target), record.score});
    };
    runOverShares(
        runs, threads,
        [&](std::size_t first, std::size_t last, int32_t) {
            for (std::size_t r = first; r < last; ++r) {
                if (!rereads[r]) {
                    for (const ScoreEntry& record : contenders[r]) keep(record, links[r]);
                    continue;
                }
                PlainScoreReader reader(scorePath);
                reader.forEachIn(static_cast<int64_t>(ranges[r].first),
                                 static_cast<int64_t>(ranges[r].second),
                                 [&](const ScoreEntry& record) { keep(record, links[r]); });
            }
        },
        1);
    for (std::size_t i = 1; i < links.size(); ++i)
        links[0].insert(links[0].end(), links[i].begin(), links[i].end());
    return std::move(links[0]);
}

std::vector<ScoredPair> filterTopK(const std::string& scorePath, int32_t k, float threshold) {
    PlainScoreReader reader(scorePath);
    const MutualBestSelection rule(1.0f, threshold);  // only its eligibility test is used
    HashMap<int32_t, std::size_t> listOf;             // source -> index into `lists`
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
        auto at = std::find_if(list.begin(), list.end(), [&](const ScoreEntry& other) {
            return other.score >= record.score;
        });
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
