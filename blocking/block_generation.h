// Token blocking: every pair of a source and a target subject that share a token of an aligned
// kind-0 predicate pair, sorted and without repeats, written as a block file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "alignment/alignment_file.h"
#include "base/shard.h"
#include "blocking/pair_key_sort.h"
#include "labels/labels.h"
#include "repository/data_source.h"
#include "repository/token_numbering.h"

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
    // Keys a pass of a run that fits the budget gathers at most (unless one range of targets
    // alone holds more): the buffer is reused pass after pass, so the run touches this much
    // fresh memory, which the kernel must clear first, instead of a place for every pair.
    int64_t passKeys = int64_t{8} << 20;
};

// The posting lists of the predicates of the first M alignment entries (M = number of token
// lists), by predicate id, under the tokens' dictionary ids.
struct AlignedPostings {
    HashMap<int32_t, PostingLists> source;
    HashMap<int32_t, PostingLists> target;
    int32_t targetSubjects = 0;  // the target repository's subject count
};

// Reads them by looking their texts up. REQUIRES: the token dictionary is built and both
// repositories' posting lists are open.
AlignedPostings readAlignedPostings(DataSource& source, DataSource& target,
                                    const Alignment& alignment);

// Reads them by the "posid" ids through `numbering`, the target lists cut to `targets` (a
// share of a run split by target holds only its slice); empty when a record does not fit (the
// caller then reads them by text). REQUIRES: both repositories' posting lists and posting ids
// are open.
std::optional<AlignedPostings> readAlignedPostingsByIds(DataSource& source, DataSource& target,
                                                        const Alignment& alignment,
                                                        const TokenNumbering& numbering,
                                                        const IdRange& targets = {0, INT64_MAX});

// Generates the pairs of the first M alignment entries (entry i with token list i) from the
// posting lists, token ids below `tokenIdCount`, and writes the block file at `outputPath`.
// Spill files are named spillPrefix + k (k = 0, 1, ...) and are removed before returning, also
// on failure. With `sourceFilter`, only its source ids take part.
void generateBlocks(AlignedPostings postings, int64_t tokenIdCount, const Alignment& alignment,
                    const SubjectIdSet* sourceFilter, const std::string& spillPrefix,
                    const std::string& outputPath, const BlockingLimits& limits = {});

// The same, the posting lists read by text. REQUIRES: the token dictionary is built and both
// repositories' posting lists are open.
void generateBlocks(DataSource& source, DataSource& target, const Alignment& alignment,
                    const SubjectIdSet* sourceFilter, const std::string& spillPrefix,
                    const std::string& outputPath, const BlockingLimits& limits = {});

}  // namespace lodmatch
