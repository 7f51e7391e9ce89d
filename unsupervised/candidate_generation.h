// Candidate pairs for recall at a bounded cost (meta-blocking).
//
// Every token of every aligned text value is a key, and so is every pair of adjacent tokens
// written together when one of them holds a digit, so "KDL-37XBR6" meets "KDL37XBR6". Keys
// whose blocks are too large to carry evidence are purged, largest first, until the pairs of
// the remaining blocks fit the budget. Each remaining shared key adds its rarity to a pair's
// evidence, less where it comes from long values on a side (see keySpan), and each source keeps its
// best `perSource` targets and each target its best sources (as many as keep the two sides' shares
// even), though none far behind its best partner; the candidates are the union.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/pair_key.h"
#include "base/rank_exchange.h"
#include "repository/spo_entry.h"
#include "unsupervised/key_lists.h"
#include "unsupervised/text_keys.h"

namespace lodmatch {

struct CandidateSettings {
    int32_t perSource = 10;         // best targets kept per source subject
    int64_t pairsPerSubject = 250;  // block pairs allowed per subject of both sides
    // A partner whose evidence is below this share of the subject's best partner's is left out:
    // next to one that shares its rare words, one that shares only common words is no match.
    float evidenceShare = 0.3f;
    int32_t threads = 1;  // threads that number the keys and pick partners
    // Under several ranks, each picks the partners of its share of each side's subjects, and
    // every rank gets all the candidates.
    RankExchange ranks;
};

struct CandidateSummary {
    int64_t keys = 0;           // keys shared by both sides
    int64_t purgedKeys = 0;     // of those, purged for their block size
    int64_t blockPairs = 0;     // pairs of the kept blocks, repeats counted
    int32_t perTarget = 0;      // best sources kept per target subject
    int64_t disjointPairs = 0;  // left out afterwards: their classes are declared disjoint
};

// Adds the blocking keys of one subject to `out`: hashes of the token texts of its values of
// `predicates`, of adjacent token pairs joined where one holds a digit, of the codes (see
// TokenKeyTable::isCode) of its values of `codePredicates`, and of the whole texts of its
// values of `wholePredicates` (IRIs: two data sets that point to the same node share it);
// sorted, without repeats.
void addBlockingKeys(const SPOEntry& entry, const std::vector<int32_t>& predicates,
                     const std::vector<int32_t>& wholePredicates, const TokenKeyTable& tokens,
                     SubjectKeys& out, const std::vector<int32_t>& codePredicates = {});

// The candidate pairs, ascending by key (target, then source), from each side's keys.
std::vector<PairKey> generateCandidates(SubjectKeys sourceKeys, SubjectKeys targetKeys,
                                        const CandidateSettings& settings,
                                        CandidateSummary* summary = nullptr);

}  // namespace lodmatch
