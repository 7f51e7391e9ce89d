/*
 * Writes links as tab-separated source id, target id and score, one per line, and reads such lines
 * back into pair keys with scores. File order is kept both ways, and a pair listed twice stays
 * twice.
 */
#include "filtering/result_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/binary_io.h"
#include "base/command_line.h"
#include "base/failure.h"
#include "base/id_pair_lines.h"
#include "base/output_file.h"

namespace lodmatch {

void writeResultFile(const std::string& path, const std::vector<ScoredPair>& links) {
    OutputFile file(path);
    std::ostream& out = file.stream();
    for (const ScoredPair& link : links) {
        out << pairSource(link.key) << '\t' << pairTarget(link.key) << '\t' << link.score << '\n';
    }
    // Reached only after the last link has been written.
    file.commit();
}

std::vector<ScoredPair> readResultFile(const std::string& path) {
    std::vector<ScoredPair> links;
    readIdPairLines(
        path, 3,
        [&](int32_t source, int32_t target, const std::vector<std::string>& fields, int64_t line) {
            float score = 0.0f;
            // An empty score field is refused like one that is not a number, and the message names
            // the line.
            if (!parseNumberStrict(fields[2], score) || fields[2].empty()) {
                failData("", path, "line " + std::to_string(line) + ": score is not a number");
            }
            links.push_back({makePairKey(source, target), score});
        });
    return links;
}

}  // namespace lodmatch
