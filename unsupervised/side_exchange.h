// Joins what the ranks of a split auto run read of their shares of one side's subjects, so that
// every rank holds the whole side as one process reading all of it would: each subject's
// blocking keys and prepared record, in subject order, and the side's counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rank_exchange.h"
#include "unsupervised/comparison_plan.h"
#include "unsupervised/key_lists.h"
#include "unsupervised/prepared_values.h"

namespace lodmatch {

// Every rank's subjects' keys, rank after rank, from this rank's parts (its threads' runs of
// subjects in order), which are emptied.
SubjectKeys joinKeysOverRanks(const RankExchange& ranks, std::vector<SubjectKeys>& mine);

// Every rank's subjects' records, rank after rank, from this rank's parts, which are emptied.
PreparedPart joinPreparedOverRanks(const RankExchange& ranks, std::vector<PreparedPart>& mine);

// The sum of every rank's counts of subjects holding each code.
CodeCounts joinCodeCountsOverRanks(const RankExchange& ranks, const CodeCounts& mine);

// The sum of every rank's figure, and of every rank's digit shares.
std::size_t sumOverRanks(const RankExchange& ranks, std::size_t mine);
std::vector<DigitShare> sumOverRanks(const RankExchange& ranks,
                                     const std::vector<DigitShare>& mine);

}  // namespace lodmatch
