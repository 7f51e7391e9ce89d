// Joins parts whose records interleave: each part holds its share of the pairs in pair order
// (by target, then source), so the whole file is their merge by pair key.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "base/pair_key.h"

namespace lodmatch {

// The pair key of a score or block record. A score record begins with its i32 source and i32
// target; a block record is the key itself.
PairKey recordKey(const char* record, bool blockRecord);

// The pair key of record `index` of the part file at `path`, read from `in` (an 8-byte count,
// then records of `recordBytes` bytes); fails (exit 1) when the file ends before it.
PairKey readRecordKey(std::istream& in, const std::string& path, int64_t index, int64_t recordBytes,
                      bool blockRecord);

// Records [begin, end) of a part file: an 8-byte count, then records of one size that begin
// with their source and target.
struct RecordRange {
    std::string path;
    int64_t begin = 0;
    int64_t end = 0;
};

// The first of the `count` records of the part at `path` whose pair key is at least `key`
// (`count` when none), by bisection: the part is in pair order.
int64_t firstRecordFrom(const std::string& path, int64_t count, int64_t recordBytes, PairKey key);

// Appends to `out` the records of `ranges`, `recordBytes` bytes each, merged in ascending pair
// order. Fails (exit 1), naming the part, when a part ends early or when a record does not
// come after the one before it in the whole: a part out of pair order, or a pair in two parts.
void mergeByPairKey(const std::vector<RecordRange>& ranges, int64_t recordBytes, OutputFile& out);

// The same, each run of merged bytes handed to `write` in order.
void mergeByPairKey(const std::vector<RecordRange>& ranges, int64_t recordBytes,
                    const std::function<void(const char* data, std::size_t size)>& write);

}  // namespace lodmatch
