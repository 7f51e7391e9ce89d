#include "filtering/link_filters.h"

#include <algorithm>
#include <fstream>
#include <thread>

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
                                      int32_t threads, std::size_t recordsPerThread,
                                      const RankExchange& ranks) {
    // Under several ranks each reads its share of the file, and they exchange their best
    // scores between the passes. Each thread reads a run of the share on its own; the best scores
    // are the highest of the runs' bests, and the runs' links joined in order are the file's. Each
    // run keeps best-score arrays the size of the repositories, added up at the end: runs beyond
    // the processors would only add to that.
    const auto processors = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, processors);
    const IdRange share = ranks.share(PlainScoreReader(scorePath).count());
    std::vector<MutualBestSelection> selections(static_cast<std::size_t>(std::max(threads, 1)),
                                                MutualBestSelection(ratio, threshold));
    std::vector<std::vector<ScoredPair>> links(selections.size());
    const auto overRuns = [&](const auto& pass) {
        runOverShares(
            static_cast<std::size_t>(share.size()), threads,
            [&](std::size_t begin, std::size_t end, int32_t run) {
                PlainScoreReader reader(scorePath);
                reader.forEachIn(share.begin + static_cast<int64_t>(begin),
                                 share.begin + static_cast<int64_t>(end),
                                 [&](const ScoreEntry& r) { pass(r, run); });
            },
            recordsPerThread);
    };
    overRuns([&](const ScoreEntry& r, int32_t run) {
        selections[static_cast<std::size_t>(run)].observe(r.source, r.target, r.score);
    });
    for (std::size_t i = 1; i < selections.size(); ++i) selections[0].observeAll(selections[i]);
    selections[0].observeOverRanks(ranks);
    const MutualBestSelection& selection = selections[0];
    overRuns([&](const ScoreEntry& r, int32_t run) {
        if (selection.keeps(r.source, r.target, r.score)) {
            links[static_cast<std::size_t>(run)].push_back(
                {makePairKey(r.source, r.target), r.score});
        }
    });
    for (std::size_t i = 1; i < links.size(); ++i)
        links[0].insert(links[0].end(), links[i].begin(), links[i].end());
    return joinOverRanks(ranks, std::move(links[0]), false);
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
