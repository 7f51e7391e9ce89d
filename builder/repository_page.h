// A repository described as one self-contained HTML page: its size, the predicate table of
// `lodmatch-repo info`, and for each predicate a histogram of its values' lengths.
#pragma once

#include <string>

namespace lodmatch {

std::string repositoryPage(const std::string& directory);

}  // namespace lodmatch
