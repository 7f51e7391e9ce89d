#include "similarity/long_value_kernels.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "similarity/scratch_array.h"

namespace lodmatch {
namespace {

constexpr uint64_t highBit = uint64_t{1} << 63;

// The arrays of the masks, kept per thread: building masks for every pair of long values
// would otherwise allocate and free them each time.
struct MaskStorage {
    std::vector<uint64_t> ascii;
    std::vector<int32_t> others;  // the non-ASCII code points, sorted
    std::vector<uint64_t> otherMasks;
    std::vector<uint64_t> none;
};

MaskStorage& maskStorage() {
    thread_local MaskStorage storage;
    return storage;
}

// For each code point of a pattern, the bit set of its positions, as `words` 64-bit words.
// One at a time per thread: it uses the thread's mask storage.
class BlockMasks {
  public:
    explicit BlockMasks(CodePoints pattern)
        : words_((pattern.size() + 63) / 64), storage_(maskStorage()) {
        storage_.ascii.assign(asciiSize * words_, 0);
        storage_.none.assign(words_, 0);
        storage_.others.clear();
        uint32_t highest = 0;
        for (int32_t c : pattern) highest |= static_cast<uint32_t>(c);
        if (highest < asciiSize) {
            // ASCII only, the usual case: each position goes straight to its row.
            uint64_t* ascii = storage_.ascii.data();
            for (std::size_t i = 0; i < pattern.size(); ++i) {
                ascii[static_cast<std::size_t>(pattern[i]) * words_ + i / 64] |= uint64_t{1}
                                                                                 << (i % 64);
            }
            return;
        }
        for (int32_t c : pattern) {
            if (static_cast<uint32_t>(c) >= asciiSize) storage_.others.push_back(c);
        }
        std::sort(storage_.others.begin(), storage_.others.end());
        storage_.others.erase(std::unique(storage_.others.begin(), storage_.others.end()),
                              storage_.others.end());
        storage_.otherMasks.assign(storage_.others.size() * words_, 0);
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            uint64_t* mask = find(pattern[i]);
            mask[i / 64] |= uint64_t{1} << (i % 64);
        }
    }

    std::size_t words() const { return words_; }

    // The position words of `codePoint` (all zero when the pattern lacks it).
    const uint64_t* operator()(int32_t codePoint) const {
        return const_cast<BlockMasks*>(this)->find(codePoint);
    }

  private:
    static constexpr uint32_t asciiSize = 128;

    uint64_t* find(int32_t codePoint) {
        const auto c = static_cast<uint32_t>(codePoint);
        if (c < asciiSize) return storage_.ascii.data() + c * words_;
        const auto found =
            std::lower_bound(storage_.others.begin(), storage_.others.end(), codePoint);
        if (found == storage_.others.end() || *found != codePoint) return storage_.none.data();
        return storage_.otherMasks.data() +
               static_cast<std::size_t>(found - storage_.others.begin()) * words_;
    }

    std::size_t words_;
    MaskStorage& storage_;
};

}  // namespace

int32_t levenshteinBlocks(CodePoints pattern, CodePoints text) {
    const BlockMasks masks(pattern);
    const std::size_t words = masks.words();
    // Vertical deltas of the current column, +1 and -1 bits; column 0 grows by one per row.
    std::vector<uint64_t> positive(words, ~uint64_t{0});
    std::vector<uint64_t> negative(words, 0);
    const uint64_t lastRow = uint64_t{1} << ((pattern.size() - 1) % 64);
    auto distance = static_cast<int32_t>(pattern.size());
    for (int32_t c : text) {
        const uint64_t* equalWords = masks(c);
        int32_t carry = 1;  // the horizontal delta entering the block: row 0 grows by one
        for (std::size_t b = 0; b < words; ++b) {
            uint64_t equal = equalWords[b];
            const uint64_t pv = positive[b];
            const uint64_t mv = negative[b];
            const uint64_t xv = equal | mv;
            if (carry < 0) equal |= 1;
            const uint64_t xh = (((equal & pv) + pv) ^ pv) | equal;
            uint64_t ph = mv | ~(xh | pv);
            uint64_t mh = pv & xh;
            const uint64_t top = b + 1 == words ? lastRow : highBit;
            const int32_t out = (ph & top) ? 1 : (mh & top) ? -1 : 0;
            ph <<= 1;
            mh <<= 1;
            if (carry < 0) {
                mh |= 1;
            } else if (carry > 0) {
                ph |= 1;
            }
            positive[b] = mh | ~(xv | ph);
            negative[b] = ph & xv;
            carry = out;
        }
        distance += carry;
    }
    return distance;
}

int32_t jaroMatchesBlocks(CodePoints source, CodePoints target, int32_t window, int32_t* targetHits,
                          int32_t* sourceHits) {
    const BlockMasks masks(source);
    const auto n = static_cast<int32_t>(source.size());
    const auto m = static_cast<int32_t>(target.size());
    ScratchArray<uint64_t, 16> matched(masks.words());
    std::fill(matched.data(), matched.data() + masks.words(), 0);
    int32_t count = 0;
    for (int32_t i = 0; i < m; ++i) {
        const auto low = static_cast<uint32_t>(std::max(0, i - window));
        const auto high = static_cast<uint32_t>(std::min(i + window + 1, n));
        if (high <= low) continue;
        const uint64_t* equal = masks(target[i]);
        // The window's words, the first cut below `low` and the last above `high`; the lowest
        // free matching bit is the first free source position in scan order.
        uint32_t w = low / 64;
        const uint32_t lastWord = (high - 1) / 64;
        const uint64_t highMask = high % 64 == 0 ? ~uint64_t{0} : (uint64_t{1} << (high % 64)) - 1;
        uint64_t candidates = equal[w] & ~matched[w] & (~uint64_t{0} << (low % 64));
        while (w < lastWord && candidates == 0) {
            ++w;
            candidates = equal[w] & ~matched[w];
        }
        if (w == lastWord) candidates &= highMask;
        if (candidates == 0) continue;
        matched[w] |= candidates & (~candidates + 1);
        targetHits[count++] = i;
    }
    int32_t k = 0;
    for (std::size_t w = 0; w < masks.words(); ++w) {
        for (uint64_t bits = matched[w]; bits != 0; bits &= bits - 1) {
            sourceHits[k++] = static_cast<int32_t>(w * 64) + std::countr_zero(bits);
        }
    }
    return count;
}

// Below this many (pattern, text) positions left, common runs are measured directly.
constexpr std::size_t directRunBits = 512;

// The longest common run through any of the active positions (pattern bit i of entry a, text
// position positions[a]), where runs of at least `length` end: measured at the runs' ends only,
// by walking back along the diagonal, so each run costs its length once.
int32_t longestRunsFrom(CodePoints pattern, CodePoints text, const std::vector<int32_t>& positions,
                        const std::vector<uint64_t>& levels, std::size_t active, std::size_t words,
                        int32_t length) {
    const auto n = static_cast<int64_t>(pattern.size());
    const auto m = static_cast<int64_t>(text.size());
    int32_t longest = 0;
    for (std::size_t a = 0; a < active; ++a) {
        const int64_t j = positions[a];
        for (std::size_t w = 0; w < words; ++w) {
            for (uint64_t bits = levels[a * words + w]; bits != 0; bits &= bits - 1) {
                const int64_t i = static_cast<int64_t>(w * 64) + std::countr_zero(bits);
                // Not the run's end: the next position of the diagonal carries it on.
                if (i + 1 < n && j + 1 < m && pattern[i + 1] == text[j + 1]) continue;
                int64_t run = length;
                while (i - run >= 0 && j - run >= 0 && pattern[i - run] == text[j - run]) ++run;
                longest = std::max(longest, static_cast<int32_t>(run));
            }
        }
    }
    return longest;
}

// Level k holds, for each text position j, the pattern positions where a common run of length
// k ends at j; level k + 1 at j + 1 is level k at j shifted one row and masked by the matches
// at j + 1. Only the positions whose level is not empty are carried, so the work shrinks with
// each level: about the number of common runs' characters, not n x m.
int32_t longestRunBlocks(CodePoints pattern, CodePoints text) {
    const BlockMasks masks(pattern);
    const std::size_t words = masks.words();
    // Two generations of (position, level words), each at most one entry per text position.
    std::vector<int32_t> positions(text.size());
    std::vector<int32_t> nextPositions(text.size());
    std::vector<uint64_t> levels(text.size() * words);
    std::vector<uint64_t> nextLevels(text.size() * words);
    std::size_t active = 0;
    for (std::size_t j = 0; j < text.size(); ++j) {
        const uint64_t* equal = masks(text[j]);
        uint64_t any = 0;
        for (std::size_t w = 0; w < words; ++w) any |= equal[w];
        if (any == 0) continue;
        positions[active] = static_cast<int32_t>(j);
        std::copy(equal, equal + words, levels.data() + active * words);
        ++active;
    }
    int32_t longest = 0;
    while (active > 0) {
        // Few common runs left (the long runs of similar values): each is measured by walking
        // back from its end instead of growing every level one by one.
        std::size_t bits = 0;
        for (std::size_t a = 0; a < active * words && bits <= directRunBits; ++a) {
            bits += static_cast<std::size_t>(std::popcount(levels[a]));
        }
        if (bits <= directRunBits) {
            return std::max(longest, longestRunsFrom(pattern, text, positions, levels, active,
                                                     words, longest + 1));
        }
        ++longest;
        std::size_t next = 0;
        for (std::size_t a = 0; a < active; ++a) {
            const auto j = static_cast<std::size_t>(positions[a]) + 1;
            if (j >= text.size()) continue;
            const uint64_t* level = levels.data() + a * words;
            const uint64_t* equal = masks(text[j]);
            uint64_t* out = nextLevels.data() + next * words;
            uint64_t any = 0;
            uint64_t carried = 0;
            for (std::size_t w = 0; w < words; ++w) {
                out[w] = equal[w] & ((level[w] << 1) | carried);
                carried = level[w] >> 63;
                any |= out[w];
            }
            if (any == 0) continue;
            nextPositions[next++] = static_cast<int32_t>(j);
        }
        positions.swap(nextPositions);
        levels.swap(nextLevels);
        active = next;
    }
    return longest;
}

}  // namespace lodmatch
