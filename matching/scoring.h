// The "match" job: scores every candidate pair of a block file under a configuration and
// writes the score file, batch by batch, with worker threads scoring disjoint ranges.
#pragma once

#include <string>
#include <vector>

#include "base/shard.h"
#include "base/system_parameters.h"
#include "matching/configuration.h"
#include "matching/entry_table.h"
#include "repository/data_source.h"

namespace lodmatch {

// ln(weightFigure + 1) / ln(weightBase), in single precision.
float figureWeight(int32_t weightFigure, const DataSource& targetRepository);
float entryWeight(const SPOEntry& target, const DataSource& targetRepository);

// Thread bodies: fill records [begin, end) of a batch. They only read the repositories, the
// entry tables (which hold every entry the range needs) and the configuration.
void scorePlainRange(const DataSource& source, const DataSource& target,
                     const EntryTable& sourceEntries, const EntryTable& targetEntries,
                     std::vector<ScoreEntry>& records, const Configuration& configuration,
                     int32_t begin, int32_t end);
void scoreDetailedRange(const DataSource& source, const DataSource& target,
                        const EntryTable& sourceEntries, const EntryTable& targetEntries,
                        std::vector<ScoreEntryEx>& records, const Configuration& configuration,
                        int32_t begin, int32_t end);

// Where the time of a scoring run went, in seconds of wall-clock time.
struct ScoringTimes {
    double loading = 0;  // reading blocks and loading entries (main thread)
    double scoring = 0;  // the worker threads, from start to join
    double writing = 0;  // writing records
};

// Scores the block file named by parameters.block into the score file at `path`: a first batch
// of 32768 pairs, then batches of parameters.buffer. Entries are loaded on the calling thread.
// When `times` is given it receives the split of the run's time. With a shard, only its share
// of the block file's pairs is scored: the shares' score files concatenated in order are the
// whole score file.
void scoreCandidates(DataSource& source, DataSource& target, const Configuration& configuration,
                     SystemParameters parameters, const std::string& path,
                     ScoringTimes* times = nullptr, const Shard& shard = {});

}  // namespace lodmatch
