// The records of the three record files of a repository, in the form their writers take.
// Byte layouts are drawn in repository_format.h; these encoders are the one place that
// produces them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/binary_io.h"

namespace lodmatch {

struct ValueRecord {
    std::string text;
    std::vector<std::string> tokens;  // the value's tokens, in order
};

struct PredicateValues {
    int32_t predicateId = 0;
    std::vector<ValueRecord> values;
};

struct TokenFrequency {
    std::string token;
    uint32_t frequency = 0;
};

// One subject of the "spo" file.
struct SubjectRecord {
    int32_t subjectId = 0;
    std::string subjectName;
    uint32_t weightFigure = 0;
    std::vector<PredicateValues> predicates;
    std::vector<TokenFrequency> tokens;
};

// One token of a "pos" record with the subjects whose values hold it.
struct PostingList {
    std::string token;
    std::vector<int32_t> subjectIds;
};

ByteBuffer encodeSubjectRecord(const SubjectRecord& subject);

// A "po" record: the predicate's value texts (tokens for a kind-0 predicate).
ByteBuffer encodeValueListRecord(int32_t predicateId, const std::vector<std::string>& texts);

// A "pos" record.
ByteBuffer encodePostingRecord(int32_t predicateId, const std::vector<PostingList>& postings);

}  // namespace lodmatch
