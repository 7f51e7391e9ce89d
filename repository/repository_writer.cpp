#include "repository/repository_writer.h"

#include <filesystem>

#include "base/failure.h"
#include "repository/record_file_writer.h"
#include "repository/repository_format.h"

namespace lodmatch {
namespace {

RecordFileWriter recordWriter(const std::string& directory, const std::string& name) {
    return RecordFileWriter(repositoryFilePath(directory, name),
                            repositoryIndexPath(directory, name));
}

}  // namespace

void writeSubjectRecords(const std::string& directory, const std::vector<SubjectRecord>& subjects) {
    RecordFileWriter writer = recordWriter(directory, std::string(subjectFileName));
    for (const SubjectRecord& subject : subjects) writer.add(encodeSubjectRecord(subject));
    writer.commit();
}

void writeTokenIndex(const std::string& directory, int k, const TokenIndex& index) {
    RecordFileWriter values = recordWriter(directory, tokenIndexName(valueListFileName, k));
    for (std::size_t p = 0; p < index.valueLists.size(); ++p) {
        values.add(encodeValueListRecord(static_cast<int32_t>(p), index.valueLists[p]));
    }
    values.commit();
    RecordFileWriter postings = recordWriter(directory, tokenIndexName(postingFileName, k));
    for (std::size_t p = 0; p < index.postings.size(); ++p) {
        postings.add(encodePostingRecord(static_cast<int32_t>(p), index.postings[p]));
    }
    postings.commit();
}

void writeRepository(const std::string& directory, const RepositoryContent& content) {
    std::error_code error;
    std::filesystem::create_directories(repositoryFilePath(directory, indexDirectoryName), error);
    if (error) failData("", directory, "cannot create repository directory: " + error.message());
    writeRepositoryInfo(directory, content.info);
    writeSubjectRecords(directory, content.subjects);
    writeIdfFile(repositoryFilePath(directory, idfFileName), content.documentFrequencies);
    writePredicateProfiles(repositoryFilePath(directory, profileFileName), content.profiles);
    writeTokenIndex(directory, -1, content.plainIndex);
    for (const auto& [k, index] : content.prefixIndexes) writeTokenIndex(directory, k, index);
}

}  // namespace lodmatch
