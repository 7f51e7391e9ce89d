// What the unsupervised matcher compares: one measure per aligned predicate pair, chosen by the
// kind and length of the values, and the agreement levels each measure's values fall into.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alignment/alignment_file.h"
#include "base/hash_map.h"
#include "repository/data_source.h"
#include "repository/predicate_profile.h"
#include "unsupervised/code_counts.h"
#include "unsupervised/fellegi_sunter.h"
#include "unsupervised/text_keys.h"

namespace lodmatch {

// The measures, each giving a value in [0, 1] or -1 when a side lacks the predicate.
//   tokenCosine  long texts: TF-IDF cosine of the token lists
//   name         short texts: the better of Jaro-Winkler on the values' tokens joined by blanks
//                and the two-way Monge-Elkan mean of Jaro-Winkler over the tokens (case,
//                punctuation and word order do not count)
//   number       numbers: 1 - |x - y| / max(|x|, |y|), so a price and a year are compared by
//                their relative difference
//   code         whole numbers that name things (dates, post codes, ids), and short texts
//                that mostly hold digits (model numbers, phone numbers): Levenshtein
//                similarity of the letters and digits, lower-cased; 1 only when equal
//   exact        IRIs and typed literals: the Jaccard coefficient of the two value sets, the
//                values compared ignoring case and outer blanks (1 for one equal value)
//   sharedCode   the whole subjects: 1 when they share a rare code (a token of four or more
//                characters holding a digit, as model numbers are), 0.5 when they share only
//                common codes, 0 when both have codes but share none. A code both hold only
//                in short texts compared by name or code (a phone number on each side) does
//                not count: its own comparison has counted it
//   wholeRecord  the whole subjects: TF-IDF cosine of all their tokens, whatever predicate
//                holds them (values split or merged differently on the two sides still meet)
//   shortTexts   the whole subjects: TF-IDF cosine of the tokens of their short texts, each
//                side's predicates pooled (see pooledShortTexts)
enum class AutoMeasure : int32_t {
    tokenCosine,
    name,
    number,
    code,
    exact,
    sharedCode,
    wholeRecord,
    shortTexts
};

std::string_view measureName(AutoMeasure measure);

struct PlannedComparison {
    int32_t sourcePredicate = 0;
    int32_t targetPredicate = 0;
    int32_t kind = 0;
    AutoMeasure measure = AutoMeasure::exact;
    int32_t preparedTable = -1;  // index of its prepared values in the context, if any
    std::string sourceName;
    std::string targetName;
    float sourceLength = 0;  // mean characters of a value of each predicate
    float targetLength = 0;
    float sourceCoverage = 0;  // share of each side's subjects holding it
    float targetCoverage = 0;
    // shortTexts: the text predicates whose tokens form each side's bag
    std::vector<int32_t> sourcePredicates;
    std::vector<int32_t> targetPredicates;
};

// Texts whose source predicate averages at least this many characters are compared by tokens.
inline constexpr float longTextCharacters = 30.0f;

// A side lacks a predicate when fewer of its subjects hold it than this share of the other's.
inline constexpr float lackingCoverage = 0.5f;

// The comparisons: first the predicates of equal local name (the part after the last '/', '#'
// or ':', ignoring case: the columns of two tables), then the aligned predicate pairs, best
// alignment score first; each source and each target predicate is used once. Last, the pooled
// short texts when pooledShortTexts gives them.
std::vector<PlannedComparison> planComparisons(const std::vector<AlignmentEntry>& alignment,
                                               const std::vector<PredicateProfile>& sourceProfiles,
                                               const std::vector<PredicateProfile>& targetProfiles);

// The short text comparisons of `plan` (values averaging under longValueLength characters on
// both sides) pooled into one, when there are two or more and one
// side lacks one of them (one shop's offers seldom fill in the maker but name it in the title):
// a word one side keeps in a predicate of its own then still meets the other's. Its names are
// the pooled predicates' names joined by " + ".
std::optional<PlannedComparison> pooledShortTexts(const std::vector<PlannedComparison>& plan);

// True when a comparison reads rdf:type on both sides: the subjects are typed with classes.
bool comparesClasses(const std::vector<PlannedComparison>& plan);

// The code keys of one subject (see sharedCode), from the tokens of `predicates`; sorted,
// without repeats. A key is the code's hash with its lowest bit telling where it was found:
// 1 in a predicate of `shortCompared` (short texts compared by name or code), 0 elsewhere,
// so a code found in both kinds of text has two keys, next to each other.
std::vector<uint64_t> codeKeys(const SPOEntry& entry, const std::vector<int32_t>& predicates,
                               const std::vector<int32_t>& shortCompared,
                               const TokenKeyTable& tokens);

// The code of a key, whichever kind of text held it.
inline uint64_t codeOfKey(uint64_t key) {
    return key & ~uint64_t{1};
}

// 1 when the code keys (sorted) share a rare code, 0.5 when they share only common ones (a
// code counts as rare when at most rareCodeSubjects targets hold it, by codeOfKey in
// `targetCodeCounts`), 0 when they share none; -1 when either is empty. A code that both
// sides hold only in short compared texts is not shared.
float sharedCodeScore(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                      const CodeCounts& targetCodeCounts);

// The lower bounds of the agreement levels of a measure, strongest first: a value reaching
// bound i is level i; below every bound it is the last level (bounds.size()).
const std::vector<float>& levelBounds(AutoMeasure measure);
int32_t levelCount(AutoMeasure measure);
// The level of a value, or missingLevel for -1 (and NaN).
uint8_t levelOf(AutoMeasure measure, float value);

// levelOf with the measure's levelBounds already looked up, for loops over many values.
inline uint8_t levelAmong(const std::vector<float>& bounds, float value) {
    if (!(value >= 0.0f)) return missingLevel;
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        if (value >= bounds[i]) return static_cast<uint8_t>(i);
    }
    return static_cast<uint8_t>(bounds.size());
}

// Texts of token ids, for the name measure: texts[id] (built from the token dictionary).
std::vector<std::string> tokenTexts();

// How many values of a predicate hold a digit. When at least half do, short texts of that sort
// (model numbers, phone numbers) are compared as codes.
struct DigitShare {
    std::size_t values = 0;
    std::size_t withDigits = 0;

    void add(const SPOEntry& entry, int32_t predicate);
    void add(const DigitShare& other) {
        values += other.values;
        withDigits += other.withDigits;
    }
    bool codeLike() const { return values > 0 && withDigits * 2 >= values; }
};

struct PreparedValues;

// Everything a measure reads besides the two subjects.
struct MeasureContext {
    const DataSource* source = nullptr;  // for its IDF table
    const DataSource* target = nullptr;
    const std::vector<std::string>* tokenTexts = nullptr;
    const CodeCounts* targetCodeCounts = nullptr;  // targets holding a code
    // prepared values (see preparable), tables by PlannedComparison::preparedTable
    const PreparedValues* sourcePrepared = nullptr;
    const PreparedValues* targetPrepared = nullptr;
};

// Target subjects a code may be found in and still count as rare.
inline constexpr int32_t rareCodeSubjects = 3;

// The comparison's value for one pair of subjects (ids and loaded entries); -1 when either
// lacks its predicate. Subjects' non-text predicates must be loaded as texts (kind 3). Safe on
// many threads.
float evaluatePlanned(const PlannedComparison& comparison, const MeasureContext& context,
                      int32_t sourceId, const SPOEntry& source, int32_t targetId,
                      const SPOEntry& target);

}  // namespace lodmatch
