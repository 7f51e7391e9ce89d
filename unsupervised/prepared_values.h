// The values that the code, number and exact measures compare, read once per subject into one
// packed record a subject (code letters, parsed amounts, lower-cased value sets), so comparing
// a pair costs no parsing, lower-casing or allocation, and reaches each subject's values of
// every such comparison in one or two cache lines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "repository/spo_entry.h"
#include "unsupervised/comparison_plan.h"

namespace lodmatch {

struct PreparedValues {
    std::vector<AutoMeasure> measures;  // of each prepared comparison, in table order
    std::vector<int64_t> start = {0};   // per subject + 1: its record in `bytes`
    // A subject's record: the 32-bit offset of each comparison's part in the record, then the
    // parts. A part: a 32-bit value count, then per value, for numbers a byte that says whether
    // it read as an amount and the amount (a double), for code and exact its text with a 32-bit
    // length first (code: letters and digits, lower-cased; exact: trimmed and lower-cased,
    // sorted, without repeats).
    std::string bytes;
};

// True for the measures whose values can be prepared: code, number and exact.
bool preparable(AutoMeasure measure);

// The prepared values of each (measure, predicate) of `comparisons`, the predicates loaded as
// texts, for every entry, on `threads` threads.
PreparedValues prepareValues(const std::vector<SPOEntry>& entries,
                             const std::vector<std::pair<AutoMeasure, int32_t>>& comparisons,
                             int32_t threads);

// Comparison `table`'s value for source subject s and target subject t: the best over their
// value pairs, -1 when either has no value.
float comparePrepared(const PreparedValues& source, std::size_t s, const PreparedValues& target,
                      std::size_t t, std::size_t table);

}  // namespace lodmatch
