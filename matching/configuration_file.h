// The configuration file: a Configuration in binary, little-endian, without header.
//
//   16 bytes  kind: combination, thresholded, averaged, weighted (i32 each)
//    4        threshold (f32)
//    4        filteringRatio (f32)
//   40        trainingResult: labelCount, selectedCount, correctCount (i64 each),
//             recall, precision, fMeasure (f32 each), 4 bytes of padding written as 0
//   40        validationResult, same layout
//    4 + 12n  n, then n comparisons: sourcePredicate, targetPredicate, function (i32 each)
//    4 + 4m   m (= n), then m feature thresholds (f32)
//    4 + 4k   k, then k features (i32)
//
// A file with n comparisons and k features is 116 + 16n + 4k bytes long.
#pragma once

#include <cstddef>
#include <string>

#include "matching/configuration.h"

namespace lodmatch {

inline constexpr std::size_t configurationFixedBytes = 116;

// Replaces every field of `configuration` with the file's. Fails (exit 1) naming the file when
// it is missing, ends early, or breaks the invariants: function outside 0..9, feature outside
// the comparisons, combination not 1 or 2, a flag not 0 or 1, threshold count not equal to the
// comparison count.
void readConfiguration(const std::string& path, Configuration& configuration);

// Writes the file (under a temporary name, renamed into place when complete).
void writeConfiguration(const Configuration& configuration, const std::string& path);

}  // namespace lodmatch
