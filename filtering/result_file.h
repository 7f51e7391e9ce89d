// The result file: the links the filter kept, one "<source id>\t<target id>\t<score>" line
// each, the score in a text stream's default float format (e.g. 12\t3407\t0.875).
#pragma once

#include <string>
#include <vector>

#include "base/pair_key.h"

namespace lodmatch {

void writeResultFile(const std::string& path, const std::vector<ScoredPair>& links);

// Reads a result file; lines with fewer than three fields are skipped. Fails (exit 1) when the
// file cannot be read.
std::vector<ScoredPair> readResultFile(const std::string& path);

}  // namespace lodmatch
