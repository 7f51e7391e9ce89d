// One comparison of a matching configuration: a source predicate, a target predicate and the
// similarity function that compares them. 12 bytes, the same in memory and in files.
#pragma once

#include <cstdint>

namespace lodmatch {

struct Comparison {
    int32_t sourcePredicate = 0;
    int32_t targetPredicate = 0;
    int32_t function = 0;  // 0 .. similarityFunctionCount - 1

    friend bool operator==(const Comparison&, const Comparison&) = default;
};
static_assert(sizeof(Comparison) == 12);

}  // namespace lodmatch
