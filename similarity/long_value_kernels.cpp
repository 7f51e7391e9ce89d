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
// One at a time per thread: it uses the thread's mask storage. The ASCII table is all zero
// between uses (the destructor clears the bits it set), so a pattern costs its own length to
// set up, not the whole table.
class BlockMasks {
  public:
    explicit BlockMasks(CodePoints pattern)
        : pattern_(pattern), words_((pattern.size() + 63) / 64), storage_(maskStorage()) {
        if (storage_.ascii.size() < asciiSize * words_)
            storage_.ascii.assign(asciiSize * words_, 0);
        if (storage_.none.size() < words_) storage_.none.assign(words_, 0);
        storage_.others.clear();
        uint32_t highest = 0;
        for (int32_t c : pattern) highest |= static_cast<uint32_t>(c);
        uint64_t* ascii = storage_.ascii.data();
        if (highest < asciiSize) {
            // ASCII only, the usual case: each position goes straight to its row.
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
    BlockMasks(const BlockMasks&) = delete;
    BlockMasks& operator=(const BlockMasks&) = delete;

    ~BlockMasks() {
        uint64_t* ascii = storage_.ascii.data();
        for (std::size_t i = 0; i < pattern_.size(); ++i) {
            const auto c = static_cast<uint32_t>(pattern_[i]);
            if (c < asciiSize) ascii[c * words_ + i / 64] = 0;
        }
    }

    std::size_t words() const { return words_; }
    // All-zero position words: the masks of a code point the pattern lacks.
    const uint64_t* none() const { return storage_.none.data(); }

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

    CodePoints pattern_;
    std::size_t words_;
    MaskStorage& storage_;
};

}  // namespace

int32_t levenshteinBlocks(CodePoints pattern, CodePoints text) {
    const BlockMasks masks(pattern);
    const std::size_t words = masks.words();
    // Vertical deltas of the current column, +1 and -1 bits; column 0 grows by one per row.
    ScratchArray<uint64_t, 16> positive(words);
    ScratchArray<uint64_t, 16> negative(words);
    std::fill(positive.data(), positive.data() + words, ~uint64_t{0});
    std::fill(negative.data(), negative.data() + words, 0);
    const uint64_t lastRow = uint64_t{1} << ((pattern.size() - 1) % 64);
    auto distance = static_cast<int32_t>(pattern.size());
    for (int32_t c : text) {
        const uint64_t* equal = masks(c);
        // The horizontal delta entering each block, as a +1 bit and a -1 bit: row 0 grows by
        // one, and each block passes on the delta of its top row.
        uint64_t carryPositive = 1;
        uint64_t carryNegative = 0;
        for (std::size_t b = 0; b < words; ++b) {
            const uint64_t pv = positive[b];
            const uint64_t mv = negative[b];
            const uint64_t x = equal[b] | carryNegative;
            const uint64_t d0 = (((x & pv) + pv) ^ pv) | x | mv;
            uint64_t ph = mv | ~(d0 | pv);
            uint64_t mh = d0 & pv;
            const uint64_t top = b + 1 == words ? lastRow : highBit;
            const uint64_t outPositive = (ph & top) != 0;
            const uint64_t outNegative = (mh & top) != 0;
            ph = (ph << 1) | carryPositive;
            mh = (mh << 1) | carryNegative;
            positive[b] = mh | ~(d0 | ph);
            negative[b] = ph & d0;
            carryPositive = outPositive;
            carryNegative = outNegative;
        }
        distance += static_cast<int32_t>(carryPositive) - static_cast<int32_t>(carryNegative);
    }
    return distance;
}

namespace {

// Jaro's matching step over code point classes: `classOf` numbers the source's code points
// from 0 to classes - 1 and gives -1 for those the source lacks. Each class's source positions
// are taken in ascending order: the window's low end only moves up, so a position skipped for
// lying below it, or taken, is never wanted again, and the first usable position of a class is
// always at its cursor. The whole step costs O(n + m + classes), whatever the window.
template <typename ClassOf>
int32_t jaroMatchesByClass(CodePoints source, CodePoints target, int32_t window,
                           std::size_t classes, ClassOf classOf, int32_t* targetHits,
                           int32_t* sourceHits) {
    const auto n = static_cast<int32_t>(source.size());
    const auto m = static_cast<int32_t>(target.size());
    ScratchArray<int32_t, 256> cursor(classes);      // per class: its first usable position, or -1
    ScratchArray<int32_t, 512> next(source.size());  // the next position of the same class
    ScratchArray<uint64_t, 16> matched((source.size() + 63) / 64);
    std::fill(cursor.data(), cursor.data() + classes, -1);
    std::fill(matched.data(), matched.data() + matched.size(), 0);
    for (int32_t i = n - 1; i >= 0; --i) {
        int32_t& first = cursor[static_cast<std::size_t>(classOf(source[i]))];
        next[static_cast<std::size_t>(i)] = first;
        first = i;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t low = std::max(0, i - window);
        const int32_t high = std::min(i + window + 1, n);
        if (high <= low) continue;
        const int32_t k = classOf(target[i]);
        if (k < 0) continue;
        int32_t position = cursor[static_cast<std::size_t>(k)];
        while (position >= 0 && position < low) position = next[static_cast<std::size_t>(position)];
        // A hit or none, taken without a branch on it (unlike values would mispredict half of
        // them): the hit is written either way and counted only when there is one.
        const bool hit = static_cast<uint32_t>(position) < static_cast<uint32_t>(high);
        const auto at = static_cast<std::size_t>(hit ? position : 0);
        matched[at / 64] |= uint64_t{hit} << (at % 64);
        targetHits[count] = target[i];
        count += hit ? 1 : 0;
        cursor[static_cast<std::size_t>(k)] = hit ? next[at] : position;
    }
    int32_t k = 0;
    for (std::size_t w = 0; w < matched.size(); ++w) {
        for (uint64_t bits = matched[w]; bits != 0; bits &= bits - 1) {
            sourceHits[k++] = source[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
        }
    }
    return count;
}

}  // namespace

int32_t jaroMatchesLong(CodePoints source, CodePoints target, int32_t window, int32_t* targetHits,
                        int32_t* sourceHits) {
    constexpr uint32_t asciiSize = 128;
    uint32_t highest = 0;
    for (int32_t c : source) highest |= static_cast<uint32_t>(c);
    if (highest < asciiSize) {
        const auto ascii = [](int32_t c) { return static_cast<uint32_t>(c) < asciiSize ? c : -1; };
        return jaroMatchesByClass(source, target, window, asciiSize, ascii, targetHits, sourceHits);
    }
    // Other code points are numbered after ASCII by their rank among the source's own.
    std::vector<int32_t> others;
    for (int32_t c : source) {
        if (static_cast<uint32_t>(c) >= asciiSize) others.push_back(c);
    }
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    const auto ranked = [&](int32_t c) -> int32_t {
        if (static_cast<uint32_t>(c) < asciiSize) return c;
        const auto found = std::lower_bound(others.begin(), others.end(), c);
        if (found == others.end() || *found != c) return -1;
        return static_cast<int32_t>(asciiSize) + static_cast<int32_t>(found - others.begin());
    };
    return jaroMatchesByClass(source, target, window, asciiSize + others.size(), ranked, targetHits,
                              sourceHits);
}

// Common runs of length two or more end where a match at (i, j) continues a match at
// (i - 1, j - 1) but not into (i + 1, j + 1): with the masks of text positions j - 1, j and
// j + 1 these ends come out a word at a time. Each end's run is then measured by walking back
// along its diagonal, first testing the one position that decides whether it can beat the
// longest so far. Every diagonal run is walked at most once, so the worst case is the plain
// programme's n x m, and values with few long runs cost about n x m / 64 word operations.
int32_t longestRunBlocks(CodePoints pattern, CodePoints text) {
    const BlockMasks masks(pattern);
    const std::size_t words = masks.words();
    const auto m = static_cast<int64_t>(text.size());
    // The words that hold ends, gathered without a branch per word (which half the words of
    // unrelated values would mispredict) and measured afterwards.
    struct Ends {
        uint64_t bits;
        int32_t word;
        int32_t j;
    };
    ScratchArray<Ends, 1024> found(text.size() * words);
    std::size_t foundCount = 0;
    const uint64_t* none = masks.none();
    const uint64_t* before = none;
    const uint64_t* here = masks(text[0]);
    uint64_t anyMatch = 0;
    for (int64_t j = 0; j < m; ++j) {
        const uint64_t* after = j + 1 < m ? masks(text[j + 1]) : none;
        uint64_t carried = 0;  // the top bit of the previous word of `before`
        for (std::size_t w = 0; w < words; ++w) {
            anyMatch |= here[w];
            const uint64_t continued = here[w] & ((before[w] << 1) | carried);
            carried = before[w] >> 63;
            const uint64_t goesOn = (after[w] >> 1) | (w + 1 < words ? after[w + 1] << 63 : 0);
            const uint64_t ends = continued & ~goesOn;
            found[foundCount] = {ends, static_cast<int32_t>(w), static_cast<int32_t>(j)};
            foundCount += ends != 0;
        }
        before = here;
        here = after;
    }
    if (anyMatch == 0) return 0;
    int64_t longest = 1;
    for (std::size_t f = 0; f < foundCount; ++f) {
        const int64_t j = found[f].j;
        for (uint64_t ends = found[f].bits; ends != 0; ends &= ends - 1) {
            const int64_t i = int64_t{found[f].word} * 64 + std::countr_zero(ends);
            // A run longer than the longest so far passes through (i - longest, j - longest).
            if (i < longest || j < longest || pattern[i - longest] != text[j - longest]) continue;
            int64_t run = 2;
            while (i >= run && j >= run && pattern[i - run] == text[j - run]) ++run;
            longest = std::max(longest, run);
        }
    }
    return static_cast<int32_t>(longest);
}

}  // namespace lodmatch
