#include "matching/scoring.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <thread>

#include "alignment/alignment_file.h"
#include "base/failure.h"
#include "base/output_file.h"
#include "base/progress.h"
#include "base/run_log.h"
#include "base/worker_threads.h"
#include "blocking/block_reader.h"
#include "matching/configuration_file.h"
#include "matching/default_configuration.h"
#include "matching/entry_table.h"
#include "matching/score_file.h"
#include "repository/token_dictionary.h"
#include "similarity/similarity_table.h"

namespace lodmatch {
namespace {

constexpr int32_t firstBatchSize = 32768;

template <typename Record>
void makeRecords(std::span<const BlockPair> batch, std::size_t comparisons,
                 std::vector<Record>& records) {
    records.resize(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        records[i].source = batch[i].source;
        records[i].target = batch[i].target;
        if constexpr (std::is_same_v<Record, ScoreEntryEx>) {
            records[i].weight = 0;
            records[i].values.assign(comparisons, 0.0f);
        } else {
            records[i].score = 0;
        }
    }
}

// Runs body(begin, end) on `threads` workers, or on the calling thread when there is one.
// A thread costs more to start than a few hundred pairs take to score, so the count is capped
// by the work there is (and by a bound no machine needs more than); every record's value
// stays what it is for any count.
constexpr int32_t minimumPairsPerThread = 256;
constexpr int32_t maximumScoringThreads = 1024;

template <typename Body>
void runInRanges(int32_t size, int32_t threads, Body body) {
    threads =
        std::clamp(threads, 1, std::clamp(size / minimumPairsPerThread, 1, maximumScoringThreads));
    const std::vector<std::pair<int32_t, int32_t>> ranges = threadRanges(size, threads);
    runOnThreads(threads, [&](int32_t i) {
        body(ranges[static_cast<std::size_t>(i)].first, ranges[static_cast<std::size_t>(i)].second);
    });
}

}  // namespace

float entryWeight(const SPOEntry& target, const DataSource& targetRepository) {
    return std::log(static_cast<float>(target.weightFigure) + 1.0f) /
           std::log(static_cast<float>(targetRepository.weightBase));
}

std::vector<std::pair<int32_t, int32_t>> threadRanges(int32_t size, int32_t threads) {
    std::vector<std::pair<int32_t, int32_t>> ranges;
    const int32_t share = size / threads;
    for (int32_t i = 0; i < threads; ++i) {
        ranges.emplace_back(i * share, i == threads - 1 ? size : (i + 1) * share);
    }
    return ranges;
}

void scorePlainRange(const DataSource& source, const DataSource& target,
                     const EntryTable& sourceEntries, const EntryTable& targetEntries,
                     std::vector<ScoreEntry>& records, const Configuration& configuration,
                     int32_t begin, int32_t end) {
    std::vector<float> values(configuration.comparisons.size(), 0.0f);
    for (int32_t i = begin; i < end; ++i) {
        ScoreEntry& record = records[static_cast<std::size_t>(i)];
        const SPOEntry& s = sourceEntries[record.source];
        const SPOEntry& t = targetEntries[record.target];
        for (int32_t f : configuration.features) {
            values[static_cast<std::size_t>(f)] = evaluateComparison(
                configuration.comparisons[static_cast<std::size_t>(f)], source, target, s, t);
        }
        record.score = scoreValues(configuration, values.data(), entryWeight(t, target));
    }
}

void scoreDetailedRange(const DataSource& source, const DataSource& target,
                        const EntryTable& sourceEntries, const EntryTable& targetEntries,
                        std::vector<ScoreEntryEx>& records, const Configuration& configuration,
                        int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
        ScoreEntryEx& record = records[static_cast<std::size_t>(i)];
        const SPOEntry& s = sourceEntries[record.source];
        const SPOEntry& t = targetEntries[record.target];
        for (int32_t f : configuration.features) {
            record.values[static_cast<std::size_t>(f)] = evaluateComparison(
                configuration.comparisons[static_cast<std::size_t>(f)], source, target, s, t);
        }
        record.weight = entryWeight(t, target);
    }
}

void scoreCandidates(DataSource& source, DataSource& target, const Configuration& configuration,
                     SystemParameters parameters, const std::string& path, ScoringTimes* times,
                     const Shard& shard) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count();
    };
    ScoringTimes spent;
    BlockReader reader(parameters.block);
    if (!shard.whole()) reader.restrictTo(shard.share(reader.pairCount()));
    const int64_t pairs = reader.pairCount();
    const bool detailed = parameters.detail != 0;
    const std::size_t comparisons = configuration.comparisons.size();
    // Entries load on as many threads as score: each thread reads with its own reader.
    const int32_t threads = std::clamp(parameters.thread, 1, maximumScoringThreads);
    std::vector<EntryReader> sourceReaders(static_cast<std::size_t>(threads));
    std::vector<EntryReader> targetReaders(static_cast<std::size_t>(threads));
    // Source entries stay for the whole run; target entries for one batch, whose pairs are
    // ordered by target and so cover a narrow range of target ids.
    EntryTable sourceEntries;
    sourceEntries.cover(0, source.subjectRecords.recordCount());
    EntryTable targetEntries;

    OutputFile file(path);
    // Reserve the file's length up front, so a full disk shows before any work is done.
    // A detailed record holds every comparison's value, whatever the features select.
    const int64_t recordBytes = detailed ? 16 + 4 * static_cast<int64_t>(comparisons) : 12;
    if (pairs > 0) {
        file.stream().seekp(static_cast<std::streamoff>(8 + pairs * recordBytes - 1));
        file.write("", 1);
        if (!file.stream()) failData("", path, "cannot reserve space for the score file");
        file.stream().seekp(0);
    }
    file.write(&pairs, sizeof(pairs));

    reader.setBatchSize(firstBatchSize);
    if (pairs > 0) progress(pairs);
    std::vector<ScoreEntry> plain;
    std::vector<ScoreEntryEx> rich;
    ByteBuffer bytes;
    int64_t done = 0;
    while (done < pairs) {
        auto phase = Clock::now();
        const std::span<const BlockPair> batch = reader.nextBatch();
        const auto size = static_cast<int32_t>(batch.size());
        if (size == 0) failData("", parameters.block, "fewer pairs than its count says");
        int32_t lowest = std::numeric_limits<int32_t>::max();
        int32_t highest = -1;
        for (const BlockPair& pair : batch) {
            lowest = std::min(lowest, pair.target);
            highest = std::max(highest, pair.target);
        }
        // Ids without a record load as empty entries wherever they are: the range holds just
        // the ids that have one.
        lowest = std::max(lowest, 0);
        highest = std::min(highest, target.subjectRecords.recordCount() - 1);
        targetEntries.cover(lowest, highest >= lowest ? highest - lowest + 1 : 0);
        for (const BlockPair& pair : batch) {
            sourceEntries.request(pair.source);
            targetEntries.request(pair.target);
        }
        sourceEntries.loadRequested(source, sourceReaders);
        targetEntries.loadRequested(target, targetReaders);
        spent.loading += seconds(phase);
        phase = Clock::now();
        if (detailed) {
            makeRecords(batch, comparisons, rich);
            runInRanges(size, parameters.thread, [&](int32_t begin, int32_t end) {
                scoreDetailedRange(source, target, sourceEntries, targetEntries, rich,
                                   configuration, begin, end);
            });
            spent.scoring += seconds(phase);
            phase = Clock::now();
            bytes.clear();
            for (const ScoreEntryEx& record : rich) appendDetailedRecord(bytes, record);
            file.write(bytes);
        } else {
            makeRecords(batch, comparisons, plain);
            runInRanges(size, parameters.thread, [&](int32_t begin, int32_t end) {
                scorePlainRange(source, target, sourceEntries, targetEntries, plain, configuration,
                                begin, end);
            });
            spent.scoring += seconds(phase);
            phase = Clock::now();
            file.write(plain.data(), plain.size() * sizeof(ScoreEntry));
        }
        spent.writing += seconds(phase);
        reader.setBatchSize(parameters.buffer);
        done += size;
        progress(done);
    }
    file.commit();
    if (times) *times = spent;
}

}  // namespace lodmatch
