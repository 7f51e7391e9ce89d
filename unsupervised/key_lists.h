// Blocking keys by dense number, both ways: each subject's keys, and the subjects holding each
// key, as flat lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/large_buffer.h"

namespace lodmatch {

// A blocking key is a 64-bit text hash whose low byte holds its span instead: how many tokens
// the shortest value holding it has (1 to 255; 1 for whole values). A word two titles share
// says more than one two long descriptions share, and the span lets the evidence say so. Keys
// are equal when their hashes are, whatever their spans.
constexpr uint64_t keySpanBits = 0xFF;
inline uint64_t blockingKey(uint64_t hash, std::size_t span) {
    return (hash & ~keySpanBits) | std::clamp<std::size_t>(span, 1, keySpanBits);
}
inline uint64_t keyHash(uint64_t key) {
    return key & ~keySpanBits;
}
inline uint8_t keySpan(uint64_t key) {
    return static_cast<uint8_t>(key & keySpanBits);
}

// Each subject's blocking keys (sorted, without repeats), all in one array: subject i's are
// keys[start[i], start[i + 1]). One array a side instead of a list a subject spares a million
// allocations and the page faults of the heap they grow.
struct SubjectKeys {
    LargeVector<uint64_t> keys;
    std::vector<int64_t> start = {0};

    std::size_t subjects() const { return start.size() - 1; }
    std::span<const uint64_t> of(std::size_t subject) const {
        return {keys.data() + start[subject], keys.data() + start[subject + 1]};
    }
    // Adds the next subject's keys.
    void add(std::span<const uint64_t> subjectKeys) {
        keys.insert(keys.end(), subjectKeys.begin(), subjectKeys.end());
        start.push_back(static_cast<int64_t>(keys.size()));
    }
    // The subjects of `parts`, one after another.
    static SubjectKeys join(std::vector<SubjectKeys>& parts);
};

// The keys of one side by dense key number: which subjects hold each, and each subject's keys,
// both as flat lists (offsets into one array).
struct KeyLists {
    LargeVector<int64_t> subjectStart;  // per subject + 1: into subjectKeys
    LargeVector<int32_t> subjectKeys;   // key numbers, in the order of the subject's keys
    LargeVector<uint8_t> subjectSpans;  // the span of each of subjectKeys
    LargeVector<int64_t> keyStart;      // per key number + 1: into keySubjects
    LargeVector<int32_t> keySubjects;   // ascending per key
    LargeVector<uint8_t> keySpans;      // the span of the key at each of keySubjects
};

// Both sides' keys by dense number (keyOfNumber gives each number's key, its span bits clear),
// gathered both ways.
struct NumberedKeys {
    KeyLists sources;
    KeyLists targets;
    std::vector<uint64_t> keyOfNumber;
};

// Numbers the keys of both sides. Hashing every key is the cost, so on several threads the
// keys are split by their top bits into a power of two of parts, up to one a thread, each
// numbered with a map of its own by a thread that walks every subject from a start of its own;
// the parts' numbers then follow one another. Which number a key gets changes no candidate.
NumberedKeys numberKeys(const SubjectKeys& sourceKeys, const SubjectKeys& targetKeys,
                        int32_t threads);

// How many subjects of a side hold key number k.
int64_t holders(const KeyLists& lists, std::size_t k);

}  // namespace lodmatch
