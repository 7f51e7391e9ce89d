#include "filtering/result_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/input_file.h"
#include "base/binary_io.h"
#include "base/command_line.h"
#include "base/failure.h"
#include "base/output_file.h"

namespace lodmatch {

void writeResultFile(const std::string& path, const std::vector<ScoredPair>& links) {
    OutputFile file(path);
    std::ostream& out = file.stream();
    for (const ScoredPair& link : links) {
        out << pairSource(link.key) << '\t' << pairTarget(link.key) << '\t' << link.score << '\n';
    }
    file.commit();
}

std::vector<ScoredPair> readResultFile(const std::string& path) {
    std::ifstream in = openInputFile(path);
    std::vector<ScoredPair> links;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitTokens(line, "\t");
        if (fields.size() < 3) continue;
        links.push_back({makePairKey(std::atoi(fields[0].c_str()), std::atoi(fields[1].c_str())),
                         static_cast<float>(std::atof(fields[2].c_str()))});
    }
    return links;
}

}  // namespace lodmatch
