// The subject names (IRIs) of a repository, by subject id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "repository/record_file.h"

namespace lodmatch {

// Reads every subject record's name; a record that names another id gives an empty name.
// Fails (exit 1) when the repository's files are missing or damaged.
std::vector<std::string> readSubjectNames(const std::string& directory);

// The names of a few subjects of a repository, read one record at a time, for callers that
// would otherwise hold millions of names to show a handful.
class SubjectNameFile {
  public:
    // Fails (exit 1) when the repository's name files are missing or damaged.
    explicit SubjectNameFile(const std::string& directory);

    int32_t count() const { return records_.recordCount(); }
    // The name of subject `id`; empty for an id outside the file or a record that names
    // another id.
    std::string name(int32_t id);

  private:
    RecordFile records_;
    ByteBuffer record_;
};

}  // namespace lodmatch
