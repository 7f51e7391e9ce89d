// The small fixture files kept in tests/data.
#pragma once

#include <string>

namespace lodmatch::testing {

// The path of `name` under tests/data in the source tree.
inline std::string testDataFile(const std::string& name) {
    return std::string(LODMATCH_TEST_DATA) + "/" + name;
}

}  // namespace lodmatch::testing
