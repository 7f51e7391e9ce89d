// One pass over the subject records of one side of the auto job, on threads: each subject's
// blocking keys, code keys and prepared values are taken from its loaded values, which are then
// dropped unless a measure still needs them, so memory holds the compact forms only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/hash_map.h"
#include "base/rank_exchange.h"
#include "repository/data_source.h"
#include "unsupervised/comparison_plan.h"
#include "unsupervised/disjoint_classes.h"
#include "unsupervised/key_lists.h"
#include "unsupervised/prepared_values.h"

namespace lodmatch {

struct SideRequest {
    std::vector<int32_t> keyPredicates;  // text predicates whose tokens are keys and codes
    // Of those, the ones compared as short texts (by name or code), whose codes are marked
    // (see codeKeys).
    std::vector<int32_t> shortTextPredicates;
    std::vector<int32_t> wholePredicates;  // predicates whose whole values are keys
    std::vector<PreparedTable> tables;     // the values to prepare
    std::vector<int32_t> digitPredicates;  // predicates whose share of digits is counted
    // With an ontology, each subject's rdf:type classes that it declares disjoint with others
    // (see declaredClassesOf) are gathered.
    const DisjointClasses* ontology = nullptr;
    bool keepEntries = false;  // keep every subject's loaded values
    bool countCodes = false;   // count the subjects holding each code
    bool blockingKeys = true;  // gather blocking keys
    // The side's token ids (see repositoryTokens): with them, records' token ids come from the
    // repository's "tid" file, when it has one, instead of being looked up by text.
    const RepositoryTokens* tokenIds = nullptr;
    // Under several ranks, each reads its share of the subjects and every rank gets the whole
    // reading; not when entries are kept or classes gathered, which every rank reads whole.
    RankExchange ranks;
};

struct SideReading {
    std::vector<SPOEntry> entries;  // by subject, when kept
    SubjectKeys keys;               // blocking keys, when gathered
    PreparedValues prepared;
    std::size_t subjectsWithCodes = 0;
    CodeCounts codeCounts;                      // subjects holding each code, when counted
    std::vector<DigitShare> digits;             // by digitPredicates
    std::vector<std::vector<int32_t>> classes;  // declared classes by subject, with an ontology
};

// Reads every subject of `repository` (text predicates as tokens and texts, the others as
// texts) as `request` asks, on `threads` threads; `tokenKeys` holds the token texts by id.
SideReading readSide(DataSource& repository, const SideRequest& request,
                     const TokenKeyTable& tokenKeys, int32_t threads);

}  // namespace lodmatch
