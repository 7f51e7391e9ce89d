// Data splits: the division of the source subject ids into a training, a validation and a test
// part, and the split file that stores it.
//
// Split file (little-endian, no header): three sections, training, validation, test, each an
// i32 count n followed by n i32 source ids. Length: 4 x (3 + number of ids) bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/binary_io.h"
#include "labels/labels.h"

namespace lodmatch {

// Bit set over the parts. DO NOT CHANGE: masks are given on command lines and in file names.
using PartMask = int32_t;
inline constexpr PartMask trainingPart = 1;
inline constexpr PartMask validationPart = 2;
inline constexpr PartMask testPart = 4;
inline constexpr PartMask allParts = 7;

// Substring rule of the "fold" option: "training" 1, "validation" 2, "test" 4, added up.
PartMask partMaskFromWords(std::string_view words);

struct DataSplit {
    std::vector<int32_t> unlabelledIds;  // pool of ids in 0..N-1 without a label
    std::vector<int32_t> labelledIds;    // pool of distinct labelled source ids
    std::vector<int32_t> training;
    std::vector<int32_t> validation;
    std::vector<int32_t> test;
    int32_t folds = -1;  // -1: random cuts
    int32_t foldIndex = 0;
    float trainingRatio = 0.8f;
    float validationRatio = 0.2f;
};

// Reads the three parts (the pools stay empty). Fails (exit 1) when the file is missing or
// shorter than its counts say.
DataSplit readSplitFile(const std::string& path);
void writeSplitFile(const DataSplit& split, const std::string& path);
// The bytes of a split file.
ByteBuffer encodeSplitFile(const DataSplit& split);

// The union of the parts selected by `mask`.
SubjectIdSet selectParts(const DataSplit& split, PartMask mask);

// Fills the pools from the labels and the N source subjects, stores the ratios and folds,
// seeds rand() from the clock and, in fold mode, shuffles the pools once.
void prepareSplit(DataSplit& split, const LabelSet& labels, int32_t subjectCount,
                  float trainingRatio, float validationRatio, int32_t folds);

// Replaces the parts with the next partition: a fresh random cut (folds = -1) or the next fold.
// REQUIRES: folds == -1, or folds >= 1 and foldIndex < folds.
void nextSplit(DataSplit& split);

// Backward Fisher-Yates shuffle drawing rand() % (i + 1): n - 1 draws.
void shuffleIds(std::vector<int32_t>& ids);

}  // namespace lodmatch
