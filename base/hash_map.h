// The hash map used on the scoring hot path (token ids, term frequencies, IDF, values by
// predicate). bench/hash_map_bench.cpp measures it against std::unordered_map; the open-
// addressing absl::flat_hash_map is faster for these small integer and short text keys.
#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <functional>
#include <utility>

#include "base/large_buffer.h"

namespace lodmatch {

template <typename Key, typename Value>
using HashMap = absl::flat_hash_map<Key, Value>;

// The same map with its table in huge pages, for tables of millions of entries filled at
// random: each fresh 4 KiB page of an ordinary table costs a page fault.
template <typename Key, typename Value>
using LargeHashMap = absl::flat_hash_map<Key, Value, absl::Hash<Key>, std::equal_to<Key>,
                                         LargeBufferAllocator<std::pair<const Key, Value>>>;

template <typename Key>
using HashSet = absl::flat_hash_set<Key>;

}  // namespace lodmatch
