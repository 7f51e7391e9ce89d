// A matching configuration: which comparisons are computed, which take part in the score, how
// their values combine, and the thresholds the filter applies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "matching/score_file.h"
#include "similarity/comparison.h"

namespace lodmatch {

// How the values of the selected comparisons combine into one score. Code names by kindCode:
//   0 LS   1 LSW   2 LA   3 LAW   4 LBA   5 LBW   6 LBA   7 LBAW
//   8 QS   9 QSW  10 QA  11 QAW  12 QBA  13 QBW  14 QBA  15 QBAW
// (4 and 6, 12 and 14 print alike; the code in the file tells them apart.)
struct ConfigurationKind {
    int32_t combination = 1;  // 1 linear: add values; 2 quadratic: add squares
    int32_t thresholded = 0;  // 1: a value counts only at or above its feature threshold
    int32_t averaged = 0;     // 1: divide the sum by the number of counted values
    int32_t weighted = 0;     // 1: multiply by the pair's weight

    friend bool operator==(const ConfigurationKind&, const ConfigurationKind&) = default;
};
static_assert(sizeof(ConfigurationKind) == 16);

inline constexpr int32_t configurationKindCount = 16;

// (combination - 1) * 8 + thresholded * 4 + averaged * 2 + weighted: 0 .. 15.
int32_t kindCode(const ConfigurationKind& kind);
ConfigurationKind kindFromCode(int32_t code);
std::string kindName(const ConfigurationKind& kind);

// Figures of a configuration on a labelled part; 40 bytes in files.
struct Evaluation {
    int64_t labelCount = 0;
    int64_t selectedCount = 0;
    int64_t correctCount = 0;
    float recall = 0;
    float precision = 0;
    float fMeasure = 0;
    int32_t padding = 0;  // written as 0
};
static_assert(sizeof(Evaluation) == 40);

struct Configuration {
    std::vector<int32_t> features;  // selected comparison numbers, in order
    ConfigurationKind kind;
    float threshold = 0;  // acceptance threshold of the combined score
    float filteringRatio = 1.0f;
    Evaluation trainingResult;
    Evaluation validationResult;
    std::vector<Comparison> comparisons;
    std::vector<float> featureThresholds;  // one per comparison
};

// Every comparison selected in order, thresholds 0, kind LS, filtering ratio 1.
Configuration makeConfiguration(const std::vector<Comparison>& comparisons);

// No features selected, thresholds 0, the given ratio and kind.
Configuration makeKindConfiguration(const std::vector<Comparison>& comparisons,
                                    float filteringRatio, const ConfigurationKind& kind);

Configuration copyConfiguration(const Configuration& configuration);

// The combined score of one pair. REQUIRES: every feature indexes entry.values and
// configuration.featureThresholds.
float scoreEntry(const Configuration& configuration, const ScoreEntryEx& entry);

// Same over a bare list of values.
float scoreValues(const Configuration& configuration, const float* values, float weight);

// "<kindName>,<f>_<f>...,<threshold>,<training R,P,F>,<validation R,P,F>" with six decimals.
std::string configurationText(const Configuration& configuration);

}  // namespace lodmatch
