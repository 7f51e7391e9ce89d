// Reading text files whose lines start with two subject ids separated by tabs: label files
// ("source<TAB>target") and result files ("source<TAB>target<TAB>score").
//
// Ids must be whole numbers from 0 to 2^31 - 1. Blank lines are skipped and a carriage return
// before the newline is ignored. A first line whose ids are not numbers is a header: it is
// skipped and reported on standard error. A later line that is not ids, or has too few fields,
// fails (exit 1) naming the file and the line, so a damaged line is never read as pair (0, 0).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lodmatch {

using IdPairLineVisitor = std::function<void(
    int32_t source, int32_t target, const std::vector<std::string>& fields, int64_t lineNumber)>;

// Calls `visit` for every line with at least `minFields` fields in file order.
void readIdPairLines(const std::string& path, std::size_t minFields,
                     const IdPairLineVisitor& visit);

// True when `text` is a whole number from 0 to 2^31 - 1; sets `id`.
bool parseSubjectId(const std::string& text, int32_t& id);

}  // namespace lodmatch
