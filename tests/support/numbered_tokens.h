// Idf entries named by a letter and a number ("s12"), for tests that need many distinct tokens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repository/idf_file.h"

namespace lodmatch::testing {

inline DocumentFrequency numberedToken(char kind, int32_t number) {
    std::string text(1, kind);
    text += std::to_string(number);
    return DocumentFrequency{text, 1};
}

// `count` tokens in a scrambled order (a stride prime to the count), half of them the source's
// numbered tokens ("s" + n / divisor) and half the target's own ("t" + n / divisor).
inline std::vector<DocumentFrequency> mixedTokens(int32_t count, int32_t divisor) {
    std::vector<DocumentFrequency> tokens;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = static_cast<int32_t>(static_cast<int64_t>(i) * 7919 % count);
        tokens.push_back(numberedToken(n % 2 == 0 ? 's' : 't', n / divisor));
    }
    return tokens;
}

}  // namespace lodmatch::testing
