/*
 * Reads and writes the info header, and compares its subject count with the size of the subject
 * index. The check needs the index file's size, not its contents, so it stays cheap for large
 * repositories.
 */
#include "repository/repository_info.h"

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/input_file.h"
#include "base/output_file.h"
#include "repository/repository_format.h"

namespace lodmatch {

RepositoryInfo readRepositoryInfo(const std::string& directory) {
    const std::string path = repositoryFilePath(directory, infoFileName);
    const ByteBuffer bytes = readRequiredFile(path);
    if (bytes.size() < infoFileMinimumSize) failData("", path, "file is truncated");
    ByteCursor cursor(bytes, path);
    RepositoryInfo info;
    // The order of this list is the file's layout and must match the one in writeRepositoryInfo.
    for (int32_t* field : {&info.subjectCount, &info.predicateCount, &info.tripleCount,
                           &info.tokenCount, &info.weightBase}) {
        *field = static_cast<int32_t>(readU32(cursor));
    }
    // A stored count of 2^31 or more shows up as negative after the cast.
    if (info.subjectCount < 0) failData("", path, "subject count out of range");
    return info;
}

void checkSubjectIndex(const std::string& directory, int32_t subjectCount) {
    const std::string index = repositoryIndexPath(directory, subjectFileName);
    const int64_t indexBytes = fileSize(index);
    if (indexBytes < 0) requireInputFile(index);
    // Widened before adding 1 so that the largest count cannot overflow. For 3 subjects, 4 offsets
    // of 8 bytes make 32; an index of 40 bytes would be reported as 5 - 1 = 4 records.
    const int64_t expected =
        (static_cast<int64_t>(subjectCount) + 1) * static_cast<int64_t>(recordOffsetSize);
    if (indexBytes != expected) {
        failData("", repositoryFilePath(directory, infoFileName),
                 "says " + std::to_string(subjectCount) + " subjects, but " + index + " holds " +
                     std::to_string(indexBytes / 8 - 1) + " records");
    }
}

void writeRepositoryInfo(const std::string& directory, const RepositoryInfo& info) {
    ByteBuffer bytes;
    for (int32_t field : {info.subjectCount, info.predicateCount, info.tripleCount, info.tokenCount,
                          info.weightBase}) {
        appendU32(bytes, static_cast<uint32_t>(field));
    }
    writeWholeFile(repositoryFilePath(directory, infoFileName), bytes);
}

}  // namespace lodmatch
