// Token blocking: every pair of a source and a target subject that share a token of an aligned
// kind-0 predicate pair, sorted and without repeats, written as a block file.
#pragma once

#include <cstdint>
#include <string>

#include "alignment/alignment_file.h"
#include "base/shard.h"
#include "blocking/pair_key_sort.h"
#include "labels/labels.h"
#include "repository/data_source.h"

namespace lodmatch {

// Keys the buffer always may hold, whatever memory= says: fewer would sort and spill so often
// that the run would crawl.
inline constexpr int64_t minimumKeyBudget = int64_t{1} << 22;

struct BlockingLimits {
    // Keys held in memory before the buffer is sorted; when at least half of them survive
    // the removal of repeats they go to a spill file.
    int64_t keyBudget = int64_t{1} << 28;
    KeySorter sortUnique = sortUniqueKeys;
    // Only pairs whose target id lies here are generated: a share of a run split by target.
    IdRange targets{0, INT64_MAX};
    // Bytes the run may hold (0: no bound): once the posting lists are read, the key buffer
    // and its sorting scratch get what is left, down to the floor (see minimumKeyBudget).
    int64_t memory = 0;
};

// Generates the pairs of the first M alignment entries (M = number of token lists; entry i
// with token list i) from the posting lists of both repositories and writes the block file at
// `outputPath`. Spill files are named spillPrefix + k (k = 0, 1, ...) and are removed before
// returning, also on failure. With `sourceFilter`, only its source ids take part.
// REQUIRES: the token dictionary is built and both repositories' posting lists are open.
void generateBlocks(DataSource& source, DataSource& target, const Alignment& alignment,
                    const SubjectIdSet* sourceFilter, const std::string& spillPrefix,
                    const std::string& outputPath, const BlockingLimits& limits = {});

}  // namespace lodmatch
