// The score file: the scored candidate pairs of the match job, in block-file order.
//
//   i64 N                       number of records
//   plain mode, N x 12 bytes:   i32 source, i32 target, f32 score
//   detailed mode, N records:   i32 source, i32 target, f32 weight, i32 n, n x f32 values
//                               (n = the configuration's comparison count, the same for all)
//
// A plain file is exactly 8 + 12 N bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "matching/configuration.h"

namespace lodmatch {

inline constexpr std::size_t scoreHeaderBytes = 8;
inline constexpr std::size_t plainScoreRecordBytes = 12;

// Reads a detailed score file. Fails (exit 1) naming the file when it is missing, shorter
// than its counts say, or holds records of differing value counts.
std::vector<ScoreEntryEx> readScoreList(const std::string& path);

// Appends one detailed record in file layout.
void appendDetailedRecord(ByteBuffer& out, const ScoreEntryEx& record);

}  // namespace lodmatch
