// A token's posting list as a vector, for comparing in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "repository/posting_lists.h"

namespace lodmatch::testing {

inline std::vector<int32_t> listOf(const PostingLists& postings, int32_t token) {
    const auto subjects = postings.find(token);
    return {subjects.begin(), subjects.end()};
}

}  // namespace lodmatch::testing
