// The subject names (IRIs) of a repository, by subject id.
#pragma once

#include <string>
#include <vector>

namespace lodmatch {

// Reads every subject record's name; a record that names another id gives an empty name.
// Fails (exit 1) when the repository's files are missing or damaged.
std::vector<std::string> readSubjectNames(const std::string& directory);

}  // namespace lodmatch
