// Predicate profiles ("p_ex", or "p"): one record per predicate, in id order, as a counted list.
//
// A record is 180 bytes plus the name:
//   VarString name
//   u32 id, u32 distinctValueCount, u32 count
//   f64 length, f64 distinctValueShare          (narrowed to float when read)
//   124 bytes not read (written as zeros)
//   u32 kind
//   f64 coverage, f64 rank             (narrowed to float when read)
//   8 bytes not read (written as zeros)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lodmatch {

// The class of a predicate's values. DO NOT CHANGE THESE VALUES: they are stored in
// repository and alignment files.
enum ValueKind : int32_t {
    valueKindTokens = 0,        // tokenised text: texts and token ids
    valueKindInteger = 1,       // integers, compared as numbers
    valueKindNumber = 2,        // other numbers, compared as numbers
    valueKindIri = 3,           // IRIs, compared as plain texts
    valueKindTypedLiteral = 4,  // other typed literals, compared as plain texts
};
inline constexpr int32_t valueKindCount = 5;

inline constexpr std::size_t profileFixedBytes = 180;
inline constexpr std::size_t profileSkippedMiddleBytes = 124;
inline constexpr std::size_t profileSkippedTailBytes = 8;

// Values averaging this many characters or more are long texts (descriptions, abstracts).
inline constexpr float longValueLength = 100.0f;

struct PredicateProfile {
    std::string name;
    int32_t id = 0;                  // equals the record's position
    int32_t distinctValueCount = 0;  // distinct values; stored, not used by matching
    int32_t count = 0;               // size figure, compared between source and target
    float length = 0;                // longValueLength or more marks a long-valued predicate
    float distinctValueShare = 0;    // distinct values per value; rank = coverage x this
    int32_t kind = 0;                // ValueKind
    float coverage = 0;              // compared with the option alpha
    float rank = 0;                  // orders the source predicates of a kind
};

// Reads directory/p_ex, or directory/p when p_ex cannot be read. Fails (exit 1) when neither
// can be read or the file is damaged (including a profile whose id is not its position or
// whose kind is outside 0..4).
std::vector<PredicateProfile> readPredicateProfileFile(const std::string& directory);

// Writes the profiles (in the given order) to `path`.
void writePredicateProfiles(const std::string& path, const std::vector<PredicateProfile>& profiles);

}  // namespace lodmatch
