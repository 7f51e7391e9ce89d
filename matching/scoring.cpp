#include "matching/scoring.h"

#include <chrono>
#include <cmath>
#include <future>
#include <iostream>
#include <limits>
#include <system_error>
#include <thread>

#include "alignment/alignment_file.h"
#include "base/failure.h"
#include "base/memory_size.h"
#include "base/output_file.h"
#include "base/progress.h"
#include "base/run_log.h"
#include "base/worker_threads.h"
#include "blocking/block_reader.h"
#include "matching/configuration_file.h"
#include "matching/default_configuration.h"
#include "matching/entry_table.h"
#include "matching/flat_token_scoring.h"
#include "matching/score_file.h"
#include "matching/source_passes.h"
#include "repository/token_dictionary.h"
#include "similarity/similarity_table.h"

namespace lodmatch {
namespace {

constexpr int32_t firstBatchSize = 32768;
// Source entries loaded to learn what holding all of them takes.
constexpr int32_t sampledEntries = 2000;

// Pairs a thread takes at least in a pass over a batch's pairs, such as making its records.
constexpr std::size_t pairsPerShare = 65536;

template <typename Record>
void makeRecords(std::span<const BlockPair> batch, std::size_t comparisons,
                 std::vector<Record>& records, int32_t threads) {
    records.resize(batch.size());
    runOverShares(
        batch.size(), threads,
        [&](std::size_t begin, std::size_t end, int32_t) {
            for (std::size_t i = begin; i < end; ++i) {
                records[i].source = batch[i].source;
                records[i].target = batch[i].target;
                if constexpr (std::is_same_v<Record, ScoreEntryEx>) {
                    records[i].weight = 0;
                    records[i].values.assign(comparisons, 0.0f);
                } else {
                    records[i].score = 0;
                }
            }
        },
        pairsPerShare);
}

// Runs body(begin, end) over [0, size) on `threads` workers, or on the calling thread when
// there is one. The range is dealt out in pieces as workers finish the last, since pairs differ
// in cost and an even split leaves one worker waiting on the other. A thread costs more to
// start than a few hundred pairs take to score, so the count is capped by the work there is
// (and by a bound no machine needs more than); every record's value stays what it is for any
// count.
constexpr int32_t minimumPairsPerThread = 256;
constexpr int32_t maximumScoringThreads = 1024;
constexpr int32_t piecesPerThread = 64;

template <typename Body>
void runInRanges(int32_t size, int32_t threads, Body body) {
    threads =
        std::clamp(threads, 1, std::clamp(size / minimumPairsPerThread, 1, maximumScoringThreads));
    const auto piece = static_cast<std::size_t>(
        std::max(minimumPairsPerThread, size / (threads * piecesPerThread)));
    runInPieces(static_cast<std::size_t>(size), threads, piece,
                [&](std::size_t begin, std::size_t end, int32_t) {
                    body(static_cast<int32_t>(begin), static_cast<int32_t>(end));
                });
}

}  // namespace

float figureWeight(int32_t weightFigure, const DataSource& targetRepository) {
    return std::log(static_cast<float>(weightFigure) + 1.0f) /
           std::log(static_cast<float>(targetRepository.weightBase));
}

float entryWeight(const SPOEntry& target, const DataSource& targetRepository) {
    return figureWeight(target.weightFigure, targetRepository);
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

namespace {

// Rows of a batch's target ids: pairs come ordered by target, so a batch covers a narrow
// range. Ids without a record load as empty entries wherever they are: the range holds just
// the ids that have one.
std::pair<int32_t, int32_t> targetRange(std::span<const BlockPair> batch, int32_t records) {
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t highest = -1;
    for (const BlockPair& pair : batch) {
        lowest = std::min(lowest, pair.target);
        highest = std::max(highest, pair.target);
    }
    lowest = std::max(lowest, 0);
    highest = std::min(highest, records - 1);
    return {lowest, highest >= lowest ? highest - lowest + 1 : 0};
}

// Marks what a batch needs: its sources (kept from batch to batch) and its targets (the
// target table covers just this batch's range).
template <typename Table>
void requestBatch(std::span<const BlockPair> batch, const DataSource& target, Table& sources,
                  Table& targets) {
    const auto [first, count] = targetRange(batch, target.subjectRecords.recordCount());
    targets.cover(first, count);
    for (const BlockPair& pair : batch) {
        sources.request(pair.source);
        targets.request(pair.target);
    }
}

// Entries as maps of values, for every similarity function. Source entries stay for the
// whole run; target entries for one batch.
struct MapEntries {
    const DataSource& source;
    const DataSource& target;
    const Configuration& configuration;
    std::vector<EntryReader> sourceReaders;
    std::vector<EntryReader> targetReaders;
    EntryTable sources;
    EntryTable targets;

    MapEntries(const DataSource& s, const DataSource& t, const Configuration& c, int32_t threads)
        : source(s),
          target(t),
          configuration(c),
          sourceReaders(static_cast<std::size_t>(threads)),
          targetReaders(static_cast<std::size_t>(threads)) {}
    void holdSources(int32_t first, int32_t count) { sources.cover(first, count); }
    // Entries as maps take several times their record's bytes: estimated from a sample of
    // record lengths.
    int64_t sourceEntryBytes(int32_t first, int32_t count) const {
        constexpr int64_t bytesPerRecordByte = 8;
        constexpr int64_t bytesPerEntry = static_cast<int64_t>(sizeof(SPOEntry)) + 16;
        const int32_t step = std::max(count / sampledEntries, 1);
        int64_t bytes = 0;
        int64_t sampled = 0;
        for (int32_t id = 0; id < count; id += step, ++sampled)
            bytes += source.subjectRecords.recordLength(first + id);
        if (sampled == 0) return 0;
        return (bytes * bytesPerRecordByte / sampled + bytesPerEntry) * count;
    }
    void load(std::span<const BlockPair> batch) {
        requestBatch(batch, target, sources, targets);
        sources.loadRequested(source, sourceReaders);
        targets.loadRequested(target, targetReaders);
    }
    void score(std::vector<ScoreEntry>& records, int32_t begin, int32_t end) const {
        scorePlainRange(source, target, sources, targets, records, configuration, begin, end);
    }
    void score(std::vector<ScoreEntryEx>& records, int32_t begin, int32_t end) const {
        scoreDetailedRange(source, target, sources, targets, records, configuration, begin, end);
    }
};

// Flat entries, for configurations of token-set measures only (see flat_entries.h).
struct FlatEntries {
    static constexpr int32_t prefetchDistance = 16;  // pairs
    static constexpr int prefetchLines = 4;          // 64-byte lines of a source's words

    const DataSource& source;
    const DataSource& target;
    const Configuration& configuration;
    int32_t threads;
    FlatComparisons plan;
    FlatEntryTable sources;
    FlatEntryTable targets;

    FlatEntries(const DataSource& s, const DataSource& t, const Configuration& c, int32_t threads)
        : source(s),
          target(t),
          configuration(c),
          threads(threads),
          plan(planFlatComparisons(c)),
          sources(plan.sourceLayout, static_cast<std::size_t>(threads)),
          targets(plan.targetLayout, static_cast<std::size_t>(threads)) {}
    double wordsPerSource = 0;  // from the sample of sourceEntryBytes

    // Covers the sources and reserves their arenas' room up front, from the sample: grown by
    // doubling, the arenas would have the kernel clear about twice the pages they end up
    // using. Room reserved and not used is never touched, so it takes no memory.
    void holdSources(int32_t first, int32_t count) {
        sources.cover(first, count);
        sources.reserveWords(static_cast<std::size_t>(wordsPerSource * count * 9 / 8));
    }
    // Loads a sample of the source entries and scales their words up to every source, with
    // room for the arenas' growth; the sample is dropped again.
    int64_t sourceEntryBytes(int32_t first, int32_t count) {
        const int32_t step = std::max(count / sampledEntries, 1);
        int64_t sampled = 0;
        sources.cover(first, count);
        for (int32_t id = 0; id < count; id += step, ++sampled) sources.request(first + id);
        sources.loadRequested(source);
        const auto words = static_cast<int64_t>(sources.wordsHeld());
        sources.cover(first, count);
        if (sampled == 0) return 0;
        wordsPerSource = static_cast<double>(words) / static_cast<double>(sampled);
        constexpr int64_t bytesPerEntry = static_cast<int64_t>(sizeof(FlatEntry)) + 1;
        return (words * 4 * 2 / sampled + bytesPerEntry) * count;
    }
    void load(std::span<const BlockPair> batch) {
        // Marking what the pairs need is a pass over all of them: on the loading threads.
        const auto [first, count] = targetRange(batch, target.subjectRecords.recordCount());
        targets.cover(first, count);
        runOverShares(
            batch.size(), threads,
            [&](std::size_t begin, std::size_t end, int32_t) {
                for (std::size_t i = begin; i < end; ++i) {
                    sources.request(batch[i].source);
                    targets.request(batch[i].target);
                }
            },
            pairsPerShare);
        sources.loadRequested(source);
        targets.loadRequested(target);
    }
    // Sources come in no order: a source's entry and then its words are fetched a few pairs
    // ahead, while the pairs before are scored, instead of stalling on them later. Inlined
    // by force: as a call of its own, which stores nothing, the compiler drops it whole.
    template <typename Record>
    [[gnu::always_inline]] void prefetchSourceAhead(const std::vector<Record>& records, int32_t i,
                                                    int32_t end) const {
        if (i + 2 * prefetchDistance < end) {
            sources.prefetch(records[static_cast<std::size_t>(i + 2 * prefetchDistance)].source);
        }
        if (i + prefetchDistance < end) {
            const int32_t* ahead = sources.words(
                sources[records[static_cast<std::size_t>(i + prefetchDistance)].source]);
            for (int line = 0; line < prefetchLines; ++line) __builtin_prefetch(ahead + line * 16);
        }
    }
    void score(std::vector<ScoreEntry>& records, int32_t begin, int32_t end) const {
        std::vector<float> values(configuration.comparisons.size(), 0.0f);
        // Pairs come ordered by target: its weight (two logarithms) is computed once per run
        // of pairs.
        bool weighed = false;
        int32_t figure = 0;
        float weight = 0.0f;
        for (int32_t i = begin; i < end; ++i) {
            prefetchSourceAhead(records, i, end);
            ScoreEntry& record = records[static_cast<std::size_t>(i)];
            const FlatEntry& t = targets[record.target];
            evaluateFlatFeatures(plan, sources, sources[record.source], targets, t, values.data());
            if (!weighed || t.weightFigure != figure) {
                weighed = true;
                figure = t.weightFigure;
                weight = figureWeight(figure, target);
            }
            record.score = scoreValues(configuration, values.data(), weight);
        }
    }
    void score(std::vector<ScoreEntryEx>& records, int32_t begin, int32_t end) const {
        for (int32_t i = begin; i < end; ++i) {
            prefetchSourceAhead(records, i, end);
            ScoreEntryEx& record = records[static_cast<std::size_t>(i)];
            const FlatEntry& t = targets[record.target];
            evaluateFlatFeatures(plan, sources, sources[record.source], targets, t,
                                 record.values.data());
            record.weight = figureWeight(t.weightFigure, target);
        }
    }
};

// Pieces a batch is scored in when its records are written while the next piece is scored,
// and the fewest pairs worth a piece of their own.
constexpr int32_t overlappedPieces = 8;
constexpr int32_t minimumPiece = 4096;

// Writes one piece of records on a thread of its own, after the piece before it has been
// written, so the file keeps their order. A write's failure is thrown by the next call.
class BackgroundWriter {
  public:
    BackgroundWriter() = default;
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    // A write still under way ends before the records it reads go.
    ~BackgroundWriter() {
        if (pending_.valid()) pending_.wait();
    }
    template <typename Sink>
    void write(Sink& file, const void* data, std::size_t size) {
        wait();
        try {
            pending_ =
                std::async(std::launch::async, [&file, data, size] { file.write(data, size); });
        } catch (const std::system_error&) {
            file.write(data, size);  // no thread to be had: written here
        }
    }
    void wait() {
        if (pending_.valid()) pending_.get();
    }

  private:
    std::future<void> pending_;
};

// Scores the pairs the reader delivers that `filter` keeps and writes their records, in block
// order, to `file`. `done` counts the pairs scored (for a share of a split run, the pairs
// read), for the progress display; `written` the records.
template <typename Entries, typename Sink>
void scoreBatches(Entries& entries, BlockReader& reader, const Configuration& configuration,
                  const SystemParameters& parameters, Sink& file, ScoringTimes& spent,
                  const SourceFilter& filter, int64_t& done, int64_t& written) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count();
    };
    const int64_t pairs = reader.pairCount();
    const std::size_t comparisons = configuration.comparisons.size();
    std::vector<ScoreEntry> plain;
    std::vector<ScoreEntryEx> rich;
    BackgroundWriter writer;
    std::vector<BlockPair> inRange;
    ByteBuffer bytes;
    const bool splitShare = !filter.wholeShare();
    int64_t read = 0;
    while (read < pairs) {
        auto phase = Clock::now();
        std::span<const BlockPair> batch = reader.nextBatch();
        if (batch.empty()) failData("", parameters.block, "fewer pairs than its count says");
        read += static_cast<int64_t>(batch.size());
        reader.setBatchSize(parameters.buffer);
        if (splitShare) {
            done += static_cast<int64_t>(batch.size());
            progress(done);
        }
        if (!filter.keepsAll()) {
            inRange.clear();
            for (const BlockPair& pair : batch) {
                if (filter.keeps(pair.source)) inRange.push_back(pair);
            }
            batch = inRange;
            if (batch.empty()) continue;
        }
        const auto size = static_cast<int32_t>(batch.size());
        entries.load(batch);
        spent.loading += seconds(phase);
        phase = Clock::now();
        if (parameters.detail != 0) {
            makeRecords(batch, comparisons, rich, parameters.thread);
            runInRanges(size, parameters.thread,
                        [&](int32_t begin, int32_t end) { entries.score(rich, begin, end); });
            spent.scoring += seconds(phase);
            phase = Clock::now();
            bytes.clear();
            for (const ScoreEntryEx& record : rich) appendDetailedRecord(bytes, record);
            file.write(bytes);
        } else {
            makeRecords(batch, comparisons, plain, parameters.thread);
            // Writing a batch's records takes the kernel a while: with threads to spare, the
            // batch is scored in pieces and each piece written while the next is scored.
            const int32_t pieces =
                parameters.thread > 1 ? std::clamp(size / minimumPiece, 1, overlappedPieces) : 1;
            for (int32_t piece = 0; piece < pieces; ++piece) {
                const int32_t first = static_cast<int32_t>(int64_t{size} * piece / pieces);
                const int32_t last = static_cast<int32_t>(int64_t{size} * (piece + 1) / pieces);
                runInRanges(last - first, parameters.thread, [&](int32_t begin, int32_t end) {
                    entries.score(plain, first + begin, first + end);
                });
                spent.scoring += seconds(phase);
                phase = Clock::now();
                writer.write(file, plain.data() + first,
                             static_cast<std::size_t>(last - first) * sizeof(ScoreEntry));
                spent.writing += seconds(phase);
                phase = Clock::now();
            }
            // The records are made again for the next batch.
            writer.wait();
        }
        spent.writing += seconds(phase);
        written += size;
        if (!splitShare) {
            done += size;
            progress(done);
        }
    }
}

// What a batch holds beyond the run's fixed part: its pairs (as read and as kept for a pass),
// its records, and its targets' entries (a share of one per pair at most).
int64_t batchBytes(const SystemParameters& parameters, int64_t pairs, bool detailed,
                   std::size_t recordBytes) {
    constexpr int64_t targetEntryShare = 16;
    const int64_t batch = std::min<int64_t>(std::max(parameters.buffer, firstBatchSize), pairs);
    const int64_t record = static_cast<int64_t>(recordBytes) + (detailed ? 32 : 0);
    return batch * (2 * static_cast<int64_t>(sizeof(BlockPair)) + record + targetEntryShare);
}

// Scores in one pass when every source entry of the share fits in the memory budget, else in
// passes over source ranges (see source_passes.h). Returns the records written.
template <typename Entries>
int64_t scoreWithinBudget(Entries& entries, const SystemParameters& parameters,
                          const Configuration& configuration, const Shard& shard,
                          std::size_t recordBytes, OutputFile& file, ScoringTimes& spent) {
    const int32_t records = entries.source.subjectRecords.recordCount();
    BlockReader reader(parameters.block);
    const MatchShare split = matchShare(shard, reader.pairCount(), records);
    const auto openReader = [&](BlockReader& opened) {
        if (!shard.whole()) opened.restrictTo(split.pairs);
        opened.setBatchSize(firstBatchSize);
    };
    openReader(reader);
    const IdRange share = split.sources;
    // The source ids with a record the share holds entries for.
    const auto first = static_cast<int32_t>(std::max<int64_t>(share.begin, 0));
    const auto held = static_cast<int32_t>(std::min<int64_t>(share.end, records) - first);
    // What the run holds already (the token dictionary, the inverse document frequencies) is
    // spent; a batch takes its share of the rest, at most an eighth of it when every source
    // entry does not fit beside a batch of `buffer` pairs, and the source entries the rest.
    // A sixteenth is kept back for what the estimates miss.
    const int64_t available = (parameters.memory - residentBytes()) / 16 * 15;
    const int64_t entryBytes = entries.sourceEntryBytes(first, held);
    // A share keeps the pairs of its part of the sources: it reads batches of that many times
    // fewer pairs, so that the shares together hold about the one process's batch.
    SystemParameters run = parameters;
    if (split.sourceRanges > 1)
        run.buffer = std::max(run.buffer / split.sourceRanges, firstBatchSize);
    const auto batch = [&] {
        return batchBytes(run, reader.pairCount(), parameters.detail != 0, recordBytes);
    };
    if (entryBytes + batch() > available) {
        while (run.buffer > firstBatchSize && batch() > available / 8)
            run.buffer = std::max(run.buffer / 2, firstBatchSize);
    }
    const std::vector<int32_t> bounds =
        sourcePassBounds(first, held, entryBytes, available - batch());
    if (bounds.size() > 2) {
        std::cout << "Scoring in " << bounds.size() - 1
                  << " passes over source ranges, to stay within memory=" << parameters.memory
                  << std::endl;
    }
    const auto passes = static_cast<int64_t>(bounds.size() - 1);
    if (reader.pairCount() > 0) progress(reader.pairCount() * (shard.whole() ? 1 : passes));
    int64_t done = 0;
    int64_t written = 0;
    if (bounds.size() == 2) {
        entries.holdSources(first, held);
        scoreBatches(entries, reader, configuration, run, file, spent, SourceFilter{share}, done,
                     written);
        return written;
    }
    std::vector<std::unique_ptr<PassFile>> passFiles;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        passFiles.push_back(
            std::make_unique<PassFile>(parameters.temp + parameters.name + ".score.pass"));
        BlockReader passReader(parameters.block);
        openReader(passReader);
        entries.holdSources(bounds[k], bounds[k + 1] - bounds[k]);
        scoreBatches(entries, passReader, configuration, run, *passFiles[k], spent,
                     SourceFilter{share, &bounds, k}, done, written);
    }
    entries.holdSources(0, 0);
    mergePassFiles(reader, share, bounds, passFiles, recordBytes, file);
    return written;
}

}  // namespace

void scoreCandidates(DataSource& source, DataSource& target, const Configuration& configuration,
                     SystemParameters parameters, const std::string& path, ScoringTimes* times,
                     const Shard& shard) {
    ScoringTimes spent;
    BlockReader reader(parameters.block);
    // A share's pair count is known once it is scored: its header is written then.
    const int64_t pairs = shard.whole() ? reader.pairCount() : 0;
    const bool detailed = parameters.detail != 0;
    const std::size_t comparisons = configuration.comparisons.size();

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

    reader.close();
    // Entries load on as many threads as score, each thread with readers of its own.
    const int32_t threads = std::clamp(parameters.thread, 1, maximumScoringThreads);
    const auto bytesPerRecord = static_cast<std::size_t>(recordBytes);
    int64_t written = 0;
    if (flatScoringApplies(configuration)) {
        FlatEntries entries(source, target, configuration, threads);
        written = scoreWithinBudget(entries, parameters, configuration, shard, bytesPerRecord, file,
                                    spent);
    } else {
        MapEntries entries(source, target, configuration, threads);
        written = scoreWithinBudget(entries, parameters, configuration, shard, bytesPerRecord, file,
                                    spent);
    }
    if (!shard.whole()) file.overwrite(0, &written, sizeof(written));
    file.commit();
    if (times) *times = spent;
}

}  // namespace lodmatch
