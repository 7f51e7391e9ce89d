// The values that the code, number, exact, name and shared-code measures compare, read once
// per subject into one packed record a subject (code letters, parsed amounts, lower-cased value
// sets, name tokens, code keys), so comparing a pair costs no parsing, lower-casing or
// allocation, and reaches a subject's values of every such comparison in a few cache lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/large_buffer.h"
#include "repository/spo_entry.h"
#include "unsupervised/comparison_plan.h"

namespace lodmatch {

// The records of a run of subjects, as one thread writes them.
struct PreparedPart {
    // A subject's record: the offset of each comparison's part in the record, then the parts,
    // all in 32-bit words. A part holds a value count (-1 when the subject lacks the
    // predicate), then per value: number: 1 when it read as an amount, and the amount (a
    // double, two words); code and exact: the text's length in bytes and its bytes, padded to
    // a word (code: letters and digits, lower-cased; exact: trimmed and lower-cased, sorted,
    // without repeats); name: the number of its tokens, then each token's text, as above. A
    // shared-code part holds the subject's code keys, two words each.
    LargeVector<int32_t> words;        // in huge pages: pairs reach sources' records at random
    std::vector<int64_t> start = {0};  // per subject + 1: where its record starts in `words`
};

// A number no set of prepared values had before.
uint64_t nextPreparedSerial();

// Every subject's record: the parts' words, left where they were written. Moving keeps the
// records valid; copying does not, so it is not allowed.
struct PreparedValues {
    std::vector<AutoMeasure> measures;  // of each prepared comparison, in table order
    std::vector<LargeVector<int32_t>> parts;
    LargeVector<const int32_t*> records;
    // Tells these records from any made before or after, wherever they lie in memory, so that
    // what was read of them can be kept and known again (see preparedNameSimilarity).
    uint64_t serial = nextPreparedSerial();

    PreparedValues() = default;
    PreparedValues(PreparedValues&&) = default;
    PreparedValues& operator=(PreparedValues&&) = default;
    PreparedValues(const PreparedValues&) = delete;
    PreparedValues& operator=(const PreparedValues&) = delete;
};

// Asks the processor to fetch where subject i's record lies (prefetchRecordAddress), and some
// pairs later the start of the record itself (its part offsets and first values): pairs in
// candidate order reach sources at random.
inline void prefetchRecordAddress(const PreparedValues& values, std::size_t i) {
    __builtin_prefetch(values.records.data() + i);
}
inline void prefetchRecord(const PreparedValues& values, std::size_t i) {
    const auto* record = reinterpret_cast<const char*>(values.records[i]);
    for (int line = 0; line < 3; ++line) __builtin_prefetch(record + 64 * line);
}

// A prepared comparison: its measure and the predicate it reads (none for shared-code).
using PreparedTable = std::pair<AutoMeasure, int32_t>;

// True for the measures whose values can be prepared.
bool preparable(AutoMeasure measure);

// Appends the record of the next subject: its values of each of `tables` (predicates loaded as
// texts, and text predicates also as token lists, whose ids `tokenTexts` names), and its code
// keys for shared-code tables.
void appendPrepared(PreparedPart& out, const std::vector<PreparedTable>& tables,
                    const SPOEntry& entry, const std::vector<uint64_t>& codes,
                    const std::vector<std::string>& tokenTexts);

// Joins parts prepared for consecutive runs of subjects, in order, without copying them.
PreparedValues joinPrepared(const std::vector<PreparedTable>& tables,
                            std::vector<PreparedPart>& parts);

// One subject's values of one table, for comparing two subjects without prepared tables.
PreparedValues prepareOne(PreparedTable table, const SPOEntry& entry,
                          const std::vector<std::string>& tokenTexts);

// Code, number or exact comparison `table`'s value for source subject s and target subject t:
// the best over their value pairs, -1 when either has no value.
float comparePrepared(const PreparedValues& source, std::size_t s, const PreparedValues& target,
                      std::size_t t, std::size_t table);

// A name value read in place.
struct NameView {
    std::span<const int32_t> joined;
    std::vector<std::span<const int32_t>> tokens;
};

// The name values of subject i in comparison `table` into `views` (resized to their count),
// decoded into `points`, which the views point into; false when the subject lacks the
// predicate.
bool readNames(const PreparedValues& values, std::size_t i, std::size_t table,
               std::vector<NameView>& views, std::vector<int32_t>& points);

// The code keys of subject i in shared-code comparison `table`, into `codes`.
void readCodes(const PreparedValues& values, std::size_t i, std::size_t table,
               std::vector<uint64_t>& codes);

}  // namespace lodmatch
