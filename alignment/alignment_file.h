// The alignment file: aligned predicate pairs and, for the kind-0 pairs, the token ids the two
// predicates share.
//
//   i32 N                    number of entries
//   N x 20 bytes             entries: i32 source, i32 target, i32 kind, i32 longValues,
//                            f32 score
//   i32 M                    number of token lists (M <= N)
//   M x (i32 n, n x i32)     token lists; list k belongs to the k-th kind-0 entry, and the
//                            writers put kind-0 entries first, so list k belongs to entry k
//
// An empty alignment is the 8 bytes of two zero counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lodmatch {

struct AlignmentEntry {
    int32_t source = 0;      // source predicate id
    int32_t target = 0;      // target predicate id
    int32_t kind = 0;        // ValueKind shared by both predicates
    int32_t longValues = 0;  // 1 when the source predicate is long-valued (kind 0 only)
    float score = 0;         // alignment score, positive

    friend bool operator==(const AlignmentEntry&, const AlignmentEntry&) = default;
};
static_assert(sizeof(AlignmentEntry) == 20);

using TokenList = std::vector<int32_t>;

struct Alignment {
    std::vector<AlignmentEntry> entries;
    std::vector<TokenList> tokenLists;
};

// Writes the file (under a temporary name, renamed into place when complete).
void writeAlignmentFile(const std::string& path, const Alignment& alignment);

// Reads entries and token lists and prints the total number of token ids to the console.
// Fails (exit 1) naming the file when it is missing, shorter than its counts say, or holds
// more token lists than entries.
Alignment readAlignmentFile(const std::string& path);

// Reads the entries only. Fails like readAlignmentFile.
std::vector<AlignmentEntry> readAlignmentEntries(const std::string& path);

}  // namespace lodmatch
