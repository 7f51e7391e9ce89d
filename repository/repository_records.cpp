#include "repository/repository_records.h"

namespace lodmatch {

ByteBuffer encodeSubjectRecord(const SubjectRecord& subject) {
    ByteBuffer out;
    appendU32(out, static_cast<uint32_t>(subject.subjectId));
    appendVarString(out, subject.subjectName);
    appendU32(out, subject.weightFigure);
    appendU32(out, static_cast<uint32_t>(subject.predicates.size()));
    for (const PredicateValues& block : subject.predicates) {
        appendU32(out, static_cast<uint32_t>(block.predicateId));
        appendU32(out, static_cast<uint32_t>(block.values.size()));
        for (const ValueRecord& value : block.values) {
            appendVarString(out, value.text);
            appendU32(out, static_cast<uint32_t>(value.tokens.size()));
            for (const std::string& token : value.tokens) appendVarString(out, token);
        }
    }
    appendU32(out, static_cast<uint32_t>(subject.tokens.size()));
    for (const TokenFrequency& token : subject.tokens) {
        appendVarString(out, token.token);
        appendU32(out, token.frequency);
    }
    return out;
}

ByteBuffer encodeValueListRecord(int32_t predicateId, const std::vector<std::string>& texts) {
    ByteBuffer out;
    appendU32(out, static_cast<uint32_t>(predicateId));
    appendU32(out, static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts) appendVarString(out, text);
    return out;
}

ByteBuffer encodePostingRecord(int32_t predicateId, const std::vector<PostingList>& postings) {
    ByteBuffer out;
    appendU32(out, static_cast<uint32_t>(predicateId));
    appendU32(out, static_cast<uint32_t>(postings.size()));
    for (const PostingList& posting : postings) {
        appendVarString(out, posting.token);
        appendU32(out, static_cast<uint32_t>(posting.subjectIds.size()));
        for (int32_t subject : posting.subjectIds) appendI32(out, subject);
    }
    return out;
}

}  // namespace lodmatch
