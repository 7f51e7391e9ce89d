// Idf entries named by a letter and a number ("s12"), for tests that need many distinct tokens.
#pragma once

#include <cstdint>
#include <string>

#include "repository/idf_file.h"

namespace lodmatch::testing {

inline DocumentFrequency numberedToken(char kind, int32_t number) {
    std::string text(1, kind);
    text += std::to_string(number);
    return DocumentFrequency{text, 1};
}

}  // namespace lodmatch::testing
