// One subject's loaded values, grouped by predicate, in the form the similarity functions
// compare. Moved into and out of the scoring caches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/hash_map.h"

namespace lodmatch {

struct SPOEntry {
    // Kind 0: one token-id list per value, in value order; tokenLists[p][i] and strings[p][i]
    // describe the same value i.
    HashMap<int32_t, std::vector<std::vector<int32_t>>> tokenLists;
    // Kinds 1 and 2: the values that parse as numbers, in value order.
    HashMap<int32_t, std::vector<float>> numbers;
    // Kinds 0, 3 and 4: the value texts, in value order.
    HashMap<int32_t, std::vector<std::string>> strings;
    // Every subject: token frequency divided by the subject's largest one (all 0 when the
    // largest is 0).
    HashMap<int32_t, float> termFrequencies;
    int32_t weightFigure = 0;
};

}  // namespace lodmatch
