// Blocking keys by dense number, both ways: each subject's keys, and the subjects holding each
// key, as flat lists.
#pragma once

#include <cstdint>
#include <vector>

#include "base/large_buffer.h"

namespace lodmatch {

// The keys of one side by dense key number: which subjects hold each, and each subject's keys,
// both as flat lists (offsets into one array).
struct KeyLists {
    LargeVector<int64_t> subjectStart;  // per subject + 1: into subjectKeys
    LargeVector<int32_t> subjectKeys;   // key numbers, in the order of the subject's keys
    LargeVector<int64_t> keyStart;      // per key number + 1: into keySubjects
    LargeVector<int32_t> keySubjects;   // ascending per key
};

// Both sides' keys by dense number (keyOfNumber gives each number's key), gathered both ways.
struct NumberedKeys {
    KeyLists sources;
    KeyLists targets;
    std::vector<uint64_t> keyOfNumber;
};

// Numbers the keys of both sides. Hashing every key is the cost, so on two threads the keys are
// split by their top bit, each half numbered with a map of its own; one thread walks the keys
// from the first subject on and the other from the last back, so they write near each other
// only where they cross. The second half's numbers are written negative and moved behind the
// first's at the end. Which number a key gets changes no candidate.
NumberedKeys numberKeys(const std::vector<std::vector<uint64_t>>& sourceKeys,
                        const std::vector<std::vector<uint64_t>>& targetKeys, int32_t threads);

// How many subjects of a side hold key number k.
int64_t holders(const KeyLists& lists, std::size_t k);

}  // namespace lodmatch
