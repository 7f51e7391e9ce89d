#include "repository/subject_names.h"

#include "base/binary_io.h"
#include "repository/record_file.h"
#include "repository/repository_format.h"

namespace lodmatch {

std::vector<std::string> readSubjectNames(const std::string& directory) {
    RecordFile records;
    records.open(repositoryFilePath(directory, subjectFileName),
                 repositoryIndexPath(directory, subjectFileName));
    std::vector<std::string> names(static_cast<std::size_t>(records.recordCount()));
    ByteBuffer record;
    for (int32_t id = 0; id < records.recordCount(); ++id) {
        records.readRecordInto(id, record);
        if (record.empty()) continue;
        ByteCursor cursor(record, records.dataPath());
        if (readI32(cursor) != id) continue;
        names[static_cast<std::size_t>(id)] = readVarString(cursor);
    }
    return names;
}

}  // namespace lodmatch
