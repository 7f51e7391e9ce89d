// The records of the three record files of a repository, in the form their writers take.
// Byte layouts are drawn in repository_format.h; these encoders are the one place that
// produces them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

// The pieces of a subject record in the order they follow each other, for writers that stream
// a record without building a SubjectRecord first (the builder). encodeSubjectRecord is made
// of them, so both write the same bytes.
void appendSubjectHeader(ByteBuffer& out, int32_t subjectId, std::string_view subjectName,
                         uint32_t weightFigure, uint32_t predicateCount);
void appendPredicateHeader(ByteBuffer& out, int32_t predicateId, uint32_t valueCount);
// A value's text and its token count; its tokens follow through appendValueToken.
void appendValueHeader(ByteBuffer& out, std::string_view text, uint32_t tokenCount);
void appendValueToken(ByteBuffer& out, std::string_view token);
// The count of the subject's distinct tokens; each follows through appendTokenFrequency.
void appendTokenCount(ByteBuffer& out, uint32_t tokenCount);
void appendTokenFrequency(ByteBuffer& out, std::string_view token, uint32_t frequency);

// A "tid" record: the subject and the idf positions of the tokens its "spo" record holds.
void appendTokenIdRecord(ByteBuffer& out, int32_t subjectId, std::span<const int32_t> tokenIds);

// The pieces of "po" and "pos" records, for writers that stream them: the predicate and its
// entry count, then each entry (a value text, or a token with its subject ids).
void appendIndexRecordHeader(ByteBuffer& out, int32_t predicateId, uint32_t entryCount);
void appendValueListText(ByteBuffer& out, std::string_view text);
void appendPostingList(ByteBuffer& out, std::string_view token,
                       std::span<const int32_t> subjectIds);

// A "po" record: the predicate's value texts (tokens for a kind-0 predicate).
ByteBuffer encodeValueListRecord(int32_t predicateId, const std::vector<std::string>& texts);

// A "pos" record.
ByteBuffer encodePostingRecord(int32_t predicateId, const std::vector<PostingList>& postings);

}  // namespace lodmatch
