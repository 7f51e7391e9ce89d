/*
 * Encodes subject, token id, value list and posting records by appending fields to a byte buffer.
 * Small append functions each write one piece, and the encode functions call them in file order
 * for records held in memory. Counts are written ahead of the entries they describe, so a
 * streaming caller must know each count beforehand and then append exactly that many entries.
 * Nothing here checks that it does.
 */
#include "repository/repository_records.h"

namespace lodmatch {

// Opens a subject record; predicateCount predicate blocks must follow, then the token count, even
// when there are no predicates.
void appendSubjectHeader(ByteBuffer& out, int32_t subjectId, std::string_view subjectName,
                         uint32_t weightFigure, uint32_t predicateCount) {
    appendU32(out, static_cast<uint32_t>(subjectId));
    appendVarString(out, subjectName);
    appendU32(out, weightFigure);
    appendU32(out, predicateCount);
}

// Followed by valueCount values, each begun with appendValueHeader.
void appendPredicateHeader(ByteBuffer& out, int32_t predicateId, uint32_t valueCount) {
    appendU32(out, static_cast<uint32_t>(predicateId));
    appendU32(out, valueCount);
}

void appendValueHeader(ByteBuffer& out, std::string_view text, uint32_t tokenCount) {
    appendVarString(out, text);
    appendU32(out, tokenCount);
}

void appendValueToken(ByteBuffer& out, std::string_view token) {
    appendVarString(out, token);
}

void appendTokenCount(ByteBuffer& out, uint32_t tokenCount) {
    appendU32(out, tokenCount);
}

void appendTokenFrequency(ByteBuffer& out, std::string_view token, uint32_t frequency) {
    appendVarString(out, token);
    appendU32(out, frequency);
}

// Walks predicates, values and tokens depth first, which is the nesting of the record. A subject
// without predicates or tokens still gets both counts, as zeros, so a reader finds every field.
ByteBuffer encodeSubjectRecord(const SubjectRecord& subject) {
    ByteBuffer out;
    appendSubjectHeader(out, subject.subjectId, subject.subjectName, subject.weightFigure,
                        static_cast<uint32_t>(subject.predicates.size()));
    for (const PredicateValues& block : subject.predicates) {
        appendPredicateHeader(out, block.predicateId, static_cast<uint32_t>(block.values.size()));
        for (const ValueRecord& value : block.values) {
            appendValueHeader(out, value.text, static_cast<uint32_t>(value.tokens.size()));
            for (const std::string& token : value.tokens) appendValueToken(out, token);
        }
    }
    appendTokenCount(out, static_cast<uint32_t>(subject.tokens.size()));
    for (const TokenFrequency& token : subject.tokens) {
        appendTokenFrequency(out, token.token, token.frequency);
    }
    return out;
}

// The ids must be in the order in which the spo record holds its tokens, since they are matched by
// position. Subject 7 with ids 4 and 9 becomes the u32 values 7, 2, 4, 9, 16 bytes in all.
void appendTokenIdRecord(ByteBuffer& out, int32_t subjectId, std::span<const int32_t> tokenIds) {
    appendU32(out, static_cast<uint32_t>(subjectId));
    appendU32(out, static_cast<uint32_t>(tokenIds.size()));
    for (int32_t id : tokenIds) appendU32(out, static_cast<uint32_t>(id));
}

// Shared by po and pos records, which differ in the entries that follow.
void appendIndexRecordHeader(ByteBuffer& out, int32_t predicateId, uint32_t entryCount) {
    appendU32(out, static_cast<uint32_t>(predicateId));
    appendU32(out, entryCount);
}

void appendValueListText(ByteBuffer& out, std::string_view text) {
    appendVarString(out, text);
}

void appendPostingList(ByteBuffer& out, std::string_view token,
                       std::span<const int32_t> subjectIds) {
    appendVarString(out, token);
    appendU32(out, static_cast<uint32_t>(subjectIds.size()));
    // The ids lie end to end as i32 values straight after their count, the form PostingLists::add
    // copies as one block.
    for (int32_t subject : subjectIds) appendI32(out, subject);
}

ByteBuffer encodeValueListRecord(int32_t predicateId, const std::vector<std::string>& texts) {
    ByteBuffer out;
    appendIndexRecordHeader(out, predicateId, static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts) appendValueListText(out, text);
    return out;
}

// Keeps the order of `postings`; a posid record lists its ids in that same order, so sorting here
// would break the pairing.
ByteBuffer encodePostingRecord(int32_t predicateId, const std::vector<PostingList>& postings) {
    ByteBuffer out;
    appendIndexRecordHeader(out, predicateId, static_cast<uint32_t>(postings.size()));
    for (const PostingList& posting : postings)
        appendPostingList(out, posting.token, posting.subjectIds);
    return out;
}

}  // namespace lodmatch
