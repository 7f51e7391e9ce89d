// The hash map used on the scoring hot path (token ids, term frequencies, IDF, values by
// predicate). bench/hash_map_bench.cpp measures it against std::unordered_map; the open-
// addressing absl::flat_hash_map is faster for these small integer and short text keys.
#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace lodmatch {

template <typename Key, typename Value>
using HashMap = absl::flat_hash_map<Key, Value>;

template <typename Key>
using HashSet = absl::flat_hash_set<Key>;

}  // namespace lodmatch
