/*
 * Looks subject names up by id in the subject record file, decoding just the leading id and name
 * of a record and reusing one buffer between calls.
 */
#include "repository/subject_names.h"

#include "repository/repository_format.h"

namespace lodmatch {

std::vector<std::string> readSubjectNames(const std::string& directory) {
    SubjectNameFile file(directory);
    std::vector<std::string> names(static_cast<std::size_t>(file.count()));
    for (int32_t id = 0; id < file.count(); ++id)
        names[static_cast<std::size_t>(id)] = file.name(id);
    return names;
}

SubjectNameFile::SubjectNameFile(const std::string& directory) {
    records_.open(repositoryFilePath(directory, subjectFileName),
                  repositoryIndexPath(directory, subjectFileName));
}

std::string SubjectNameFile::name(int32_t id) {
    records_.readRecordInto(id, record_);
    // An empty record has no id to read, so it is answered before the cursor touches it.
    if (record_.empty()) return "";
    ByteCursor cursor(record_, records_.dataPath());
    if (readI32(cursor) != id) return "";
    return readVarString(cursor);
}

}  // namespace lodmatch
