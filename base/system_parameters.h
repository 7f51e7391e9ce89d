// The typed run parameters, built once per run from the option map and handed to every job by
// value. Each field is named after its option key; the comment gives the default.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/binary_io.h"
#include "base/command_line.h"

namespace lodmatch {

// Job keywords; the index is the JobKind. Matched exactly and case-sensitively.
inline constexpr std::array<std::string_view, 15> jobKeywords = {
    "align",      "block",   "match", "filter", "split", "collect", "clink", "clearn",
    "learnblock", "default", "ser",   "auto",   "learn", "report",  "merge"};

enum JobKind : int32_t {
    jobNone = -1,
    jobAlign = 0,
    jobBlock = 1,
    jobMatch = 2,
    jobFilter = 3,
    jobSplit = 4,
    jobCollect = 5,
    jobClink = 6,
    jobClearn = 7,
    jobLearnBlock = 8,
    jobDefault = 9,
    jobSer = 10,
    jobAuto = 11,
    jobLearn = 12,
    jobReport = 13,
    jobMerge = 14,
};

// Learning-algorithm keywords; the index is the LearningAlgorithmKind.
inline constexpr std::array<std::string_view, 6> algorithmKeywords = {
    "naive", "heuristic", "exhaustive", "infogain", "genetic", "acceptall"};

enum LearningAlgorithmKind : int32_t {
    algorithmNone = -1,
    algorithmNaive = 0,
    algorithmHeuristic = 1,
    algorithmExhaustive = 2,
    algorithmInfogain = 3,
    algorithmGenetic = 4,
    algorithmAcceptall = 5,
};

// Separator appended to "output" and "temp" when they do not end with it.
inline constexpr char directorySeparator = '/';

struct SystemParameters {
    std::string src;                    // "" source repository directory
    std::string trg;                    // "" target repository directory
    std::string block;                  // "" block file read by scoring
    std::string score;                  // "" score file read by filtering and export
    std::string align;                  // "" alignment file
    std::string split;                  // "" split file
    std::string label;                  // "" label (ground-truth) file
    std::string config;                 // "" configuration file
    std::string output = "./";          // directory of every output file, ends with '/'
    std::string temp = "./";            // directory of temporary files, ends with '/'
    int32_t job = jobNone;              // JobKind
    std::string name = "unnamed";       // stem of every output file name
    int32_t algorithm = algorithmNone;  // LearningAlgorithmKind
    int32_t topsim = 16;                // best single features kept by learning
    int32_t thread = 16;                // scoring worker threads
    float filtering = 1.0f;             // filtering ratio stored in new configurations
    int32_t buffer = 0x800000;          // pairs per scoring batch after the first
    int32_t maxsplit = 0x7ffffff;       // carried, unused
    int32_t minsplit = 0;               // carried, unused
    int32_t detail = 0;                 // non-zero: detailed score files
    int32_t topk = 0;                   // filter: 0 threshold filtering, k > 0 top-k
    float training = 0.8f;              // split: share of each pool for learning
    float validation = 0.2f;            // split: share of the learning part for validation
    int32_t folds = -1;                 // split: number of folds, -1 random cuts
    float drop = 1.0f;                  // blocking-key learning: recall share kept
    int32_t popsize = 100;              // genetic: population size
    int32_t loop = 100;                 // genetic: generations
    float alpha = 0.4f;                 // alignment: minimum source coverage
    int32_t kcover = 4;                 // alignment: source predicates kept per kind
    int32_t kover = 4;                  // alignment: predicate pairs kept per kind
    int32_t ktok = 1;                   // token index: -1 plain, k prefix index k
    float minOverlap = 0.05f;           // alignment: minimum size ratio and overlap (no option)
    int64_t memory = int64_t{2} << 30;  // block and match: bytes the run may hold
};

// Index of `keyword` in the table, or -1.
template <std::size_t N>
int32_t keywordIndex(const std::array<std::string_view, N>& table, std::string_view keyword) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == keyword) return static_cast<int32_t>(i);
    }
    return -1;
}

// Each overwrites `field` with the converted value when `key` is in the map. Numbers convert
// as by atoi/atof: "12abc" reads 12, "abc" reads 0; a bare integer flag ("true") reads 1.
void readIntOption(const OptionMap& options, const std::string& key, int32_t& field);
void readFloatOption(const OptionMap& options, const std::string& key, float& field);
// Shares and ratios: the whole text must be a number from 0 to 1, else a usage error (exit 2).
void readUnitIntervalOption(const OptionMap& options, const std::string& key, float& field);
// A whole number from `low` to `high`, when the option is given; a usage error (exit 2)
// otherwise.
void readWholeNumberOption(const OptionMap& options, const std::string& key, int64_t low,
                           int64_t high, int64_t& field);
void readStringOption(const OptionMap& options, const std::string& key, std::string& field);

SystemParameters parseSystemParameters(const OptionMap& options);

}  // namespace lodmatch
