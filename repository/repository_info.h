// The "info" header of a repository: five u32 values.
#pragma once

#include <cstdint>
#include <string>

namespace lodmatch {

struct RepositoryInfo {
    int32_t subjectCount = 0;    // N: subject ids are 0 .. N-1
    int32_t predicateCount = 0;  // predicates of the data set; read, not used by matching
    int32_t tripleCount = 0;     // triples read (capped at 2^31 - 1); read, not used
    int32_t tokenCount = 0;      // distinct tokens; read, not used
    int32_t weightBase = 0;      // pair weights divide by its natural logarithm
};

// Reads D/info; fails (exit 1) when it is missing or shorter than 20 bytes.
RepositoryInfo readRepositoryInfo(const std::string& directory);

// Fails (exit 1) unless the subject index of D holds exactly `subjectCount` records: a count in
// "info" that disagrees with it is damage, caught before a job loops over the count.
void checkSubjectIndex(const std::string& directory, int32_t subjectCount);

void writeRepositoryInfo(const std::string& directory, const RepositoryInfo& info);

}  // namespace lodmatch
