#include "base/id_pair_lines.h"

#include <charconv>
#include <fstream>
#include <iostream>

#include "base/command_line.h"
#include "base/failure.h"
#include "base/input_file.h"

namespace lodmatch {

bool parseSubjectId(const std::string& text, int32_t& id) {
    // from_chars accepts a minus sign, so without this test "-0" would pass as id 0.
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, id);
    // "12x" stops before the end, and 2147483648 does not fit an int32_t; both are refused.
    return error == std::errc() && stop == end && id >= 0;
}

void readIdPairLines(const std::string& path, std::size_t minFields,
                     const IdPairLineVisitor& visit) {
    std::ifstream in = openInputFile(path);
    std::string line;
    std::vector<std::string> fields;  // reused from line to line
    int64_t lineNumber = 0;
    bool seenContent = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        splitTokensInto(line, "\t", fields);
        if (fields.empty() || line.find_first_not_of(" \t") == std::string::npos) continue;
        int32_t source = 0;
        int32_t target = 0;
        const bool ids = fields.size() >= 2 && parseSubjectId(fields[0], source) &&
                         parseSubjectId(fields[1], target);
        const bool first = !seenContent;
        seenContent = true;
        if (!ids && first) {
            std::cerr << "note: " << path << ": line " << lineNumber
                      << " does not start with two subject ids; skipped as a header" << std::endl;
            continue;
        }
        const auto where = [&] { return "line " + std::to_string(lineNumber); };
        if (!ids)
            failData("", path, where() + ": does not start with two subject ids (whole numbers)");
        if (fields.size() < minFields) {
            failData("", path,
                     where() + ": has " + std::to_string(fields.size()) + " fields, needs " +
                         std::to_string(minFields));
        }
        visit(source, target, fields, lineNumber);
    }
    if (in.bad()) failData("", path, systemReason("read error"));
}

}  // namespace lodmatch
