// Writes a whole repository directory from its content in memory, through the one writer of
// each file format. Used by the repository builder and by tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "repository/idf_file.h"
#include "repository/predicate_profile.h"
#include "repository/record_file_writer.h"
#include "repository/repository_info.h"
#include "repository/repository_records.h"

namespace lodmatch {

// One token index: value lists ("po") and posting lists ("pos"), record i for predicate i.
struct TokenIndex {
    std::vector<std::vector<std::string>> valueLists;
    std::vector<std::vector<PostingList>> postings;
};

struct RepositoryContent {
    RepositoryInfo info;
    std::vector<SubjectRecord> subjects;  // record i for subject i
    std::vector<DocumentFrequency> documentFrequencies;
    std::vector<PredicateProfile> profiles;   // written to p_ex
    TokenIndex plainIndex;                    // po, pos
    std::map<int, TokenIndex> prefixIndexes;  // po.prefix<k>, pos.prefix<k>
};

// Creates `directory` and its index subdirectory and writes every file.
void writeRepository(const std::string& directory, const RepositoryContent& content);

// Writes the tid record file: each token of each subject record as its position among the
// document frequencies (one past the last for a token they lack).
void writeTokenIds(const std::string& directory, const RepositoryContent& content);

// Writes the spo record file; REQUIRES: subjects[i].subjectId == i.
void writeSubjectRecords(const std::string& directory, const std::vector<SubjectRecord>& subjects);

// Writes the po, pos and posid record files of token index k (-1: the plain index), each
// posting token as its position among `documentFrequencies` (one past the last for a token
// they lack).
void writeTokenIndex(const std::string& directory, int k, const TokenIndex& index,
                     const std::vector<DocumentFrequency>& documentFrequencies);

// Writes the po, pos or posid record of predicate `predicate` into `out` (which comes empty).
using IndexRecordEncoder = std::function<void(int32_t predicate, RecordParts& out)>;

// Writes the po, pos and posid files of token index k record by record, for writers that
// never hold the whole index as strings.
void writeTokenIndex(const std::string& directory, int k, int32_t predicateCount,
                     const IndexRecordEncoder& valueList, const IndexRecordEncoder& postings,
                     const IndexRecordEncoder& postingIds);

}  // namespace lodmatch
