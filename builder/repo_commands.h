// The lodmatch-repo tool: build repositories from RDF, convert links in and out, describe a
// repository. Commands take key=value options like lodmatch itself.
#pragma once

#include <string>

namespace lodmatch {

std::string repoUsageText();

// The whole tool; returns the exit code (0 success, 1 data or I/O error, 2 usage error).
// Failures are printed to standard error as "lodmatch-repo: <message>".
int runRepoTool(int argc, const char* const* argv);

}  // namespace lodmatch
