#include "similarity/string_measures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "similarity/long_value_kernels.h"
#include "similarity/scratch_array.h"
#include "similarity/utf8.h"

namespace lodmatch {
namespace {

// Values longer than this use heap scratch space.
constexpr std::size_t localLength = 256;

// Bit masks of the positions of each code point in a pattern of at most 64 code points.
// The masks of ASCII code points live in a table of the thread's that is kept all zero between
// uses: clearing a 1 KB table for every pair would cost more than comparing two short words. Only
// the pattern's own entries are set, and cleared again when the masks go. Masks made while the
// thread's table is taken (never, as the measures use them) clear a table of their own.
class PatternMasks {
  public:
    explicit PatternMasks(CodePoints pattern) : pattern_(pattern) {
        if (tableTaken()) {
            std::memset(own_, 0, sizeof(own_));
            ascii_ = own_;
        } else {
            tableTaken() = true;
            ascii_ = threadTable();
        }
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            const uint64_t bit = uint64_t{1} << i;
            const auto c = static_cast<uint32_t>(pattern[i]);
            if (c < asciiSize) {
                ascii_[c] |= bit;
                continue;
            }
            std::size_t k = 0;
            while (k < otherCount_ && other_[k].codePoint != pattern[i]) ++k;
            if (k == otherCount_) other_[otherCount_++] = {pattern[i], 0};
            other_[k].mask |= bit;
        }
    }
    ~PatternMasks() {
        if (ascii_ == own_) return;
        for (int32_t codePoint : pattern_) {
            const auto c = static_cast<uint32_t>(codePoint);
            if (c < asciiSize) ascii_[c] = 0;
        }
        tableTaken() = false;
    }
    PatternMasks(const PatternMasks&) = delete;
    PatternMasks& operator=(const PatternMasks&) = delete;

    uint64_t operator()(int32_t codePoint) const {
        const auto c = static_cast<uint32_t>(codePoint);
        if (c < asciiSize) return ascii_[c];
        for (std::size_t k = 0; k < otherCount_; ++k) {
            if (other_[k].codePoint == codePoint) return other_[k].mask;
        }
        return 0;
    }

  private:
    static constexpr uint32_t asciiSize = 128;
    static uint64_t* threadTable() {
        thread_local uint64_t table[asciiSize] = {};
        return table;
    }
    static bool& tableTaken() {
        thread_local bool taken = false;
        return taken;
    }
    struct Entry {
        int32_t codePoint;
        uint64_t mask;
    };
    CodePoints pattern_;
    uint64_t* ascii_ = nullptr;
    uint64_t own_[asciiSize];
    Entry other_[64];
    std::size_t otherCount_ = 0;
};

// Myers' bit-vector edit distance in Hyyrö's formulation, for 1 <= pattern length <= 64.
// Each text character advances one column of the distance matrix in a few word operations.
int32_t levenshteinBitParallel(CodePoints pattern, CodePoints text) {
    const PatternMasks masks(pattern);
    const uint64_t last = uint64_t{1} << (pattern.size() - 1);
    uint64_t positive = ~uint64_t{0};
    uint64_t negative = 0;
    auto distance = static_cast<int32_t>(pattern.size());
    for (int32_t c : text) {
        const uint64_t equal = masks(c);
        const uint64_t xv = equal | negative;
        const uint64_t xh = (((equal & positive) + positive) ^ positive) | equal;
        uint64_t horizontalPositive = negative | ~(xh | positive);
        uint64_t horizontalNegative = positive & xh;
        // The last row's step is +1, -1 or 0 (the two masks never share a bit), added without a
        // branch: which one it is, is a coin toss on unlike words.
        distance += static_cast<int32_t>((horizontalPositive & last) != 0) -
                    static_cast<int32_t>((horizontalNegative & last) != 0);
        // Row 0 of the matrix grows by one per column: shift in a +1.
        horizontalPositive = (horizontalPositive << 1) | 1;
        horizontalNegative <<= 1;
        positive = horizontalNegative | ~(xv | horizontalPositive);
        negative = horizontalPositive & xv;
    }
    return distance;
}

}  // namespace

float exactMatchingScore(std::string_view x, std::string_view y) {
    return x == y ? 1.0f : 0.0f;
}

float reverseDifferenceScore(float x, float y) {
    const float difference = std::fabs(x - y);
    return 1.0f / (difference + 1.0f);
}

int32_t levenshteinDistanceTwoRow(CodePoints s, CodePoints t) {
    const std::size_t m = t.size();
    ScratchArray<int32_t, localLength + 1> previous(m + 1);
    ScratchArray<int32_t, localLength + 1> current(m + 1);
    for (std::size_t q = 0; q <= m; ++q) previous[q] = static_cast<int32_t>(q);
    int32_t* before = previous.data();
    int32_t* now = current.data();
    for (std::size_t j = 0; j < s.size(); ++j) {
        now[0] = static_cast<int32_t>(j + 1);
        for (std::size_t q = 1; q <= m; ++q) {
            const int32_t substitution = before[q - 1] + (t[q - 1] == s[j] ? 0 : 1);
            now[q] = std::min({before[q] + 1, now[q - 1] + 1, substitution});
        }
        std::swap(before, now);
    }
    return before[m];
}

int32_t levenshteinDistance(CodePoints s, CodePoints t) {
    if (s.empty()) return static_cast<int32_t>(t.size());
    if (t.empty()) return static_cast<int32_t>(s.size());
    const CodePoints& shorter = s.size() <= t.size() ? s : t;
    const CodePoints& longer = s.size() <= t.size() ? t : s;
    if (shorter.size() <= 64) return levenshteinBitParallel(shorter, longer);
    // Common ends never change the distance; without them the pattern may fit in one word.
    std::size_t front = 0;
    while (front < shorter.size() && shorter[front] == longer[front]) ++front;
    std::size_t back = 0;
    while (back < shorter.size() - front &&
           shorter[shorter.size() - 1 - back] == longer[longer.size() - 1 - back]) {
        ++back;
    }
    const CodePoints pattern = shorter.subspan(front, shorter.size() - front - back);
    const CodePoints text = longer.subspan(front, longer.size() - front - back);
    if (pattern.empty()) return static_cast<int32_t>(text.size());
    if (pattern.size() <= 64) return levenshteinBitParallel(pattern, text);
    return levenshteinBlocks(pattern, text);
}

float levenshteinScore(CodePoints s, CodePoints t) {
    const int32_t distance = levenshteinDistance(s, t);
    const auto longest = static_cast<int32_t>(std::max(s.size(), t.size()));
    return 1.0f - static_cast<float>(distance) / static_cast<float>(longest);
}

namespace {

// Matching step of Jaro: for each target position in order, the first unmatched source position
// inside the window that holds the same code point. Writes the matched target code points and
// the matched source code points, each in position order; returns the match count.
int32_t jaroMatchesBitParallel(CodePoints s, CodePoints t, int32_t window, int32_t* targetHits,
                               int32_t* sourceHits) {
    const PatternMasks masks(s);
    const auto n = static_cast<int32_t>(s.size());
    const auto m = static_cast<int32_t>(t.size());
    uint64_t matched = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t low = std::max(0, i - window);
        const int32_t high = std::min(i + window + 1, n);
        if (high <= low) continue;
        const uint64_t upTo = high == 64 ? ~uint64_t{0} : (uint64_t{1} << high) - 1;
        const uint64_t inWindow = upTo & ~((uint64_t{1} << low) - 1);
        const uint64_t candidates = masks(t[i]) & ~matched & inWindow;
        // The lowest set bit (the first in scan order), none when there is no candidate; the
        // hit is written either way and counted only then, without a branch on unlike words.
        matched |= candidates & (~candidates + 1);
        targetHits[count] = t[i];
        count += candidates != 0 ? 1 : 0;
    }
    for (int32_t k = 0; matched != 0; matched &= matched - 1) {
        sourceHits[k++] = s[std::countr_zero(matched)];
    }
    return count;
}

// The same step by scanning each window; writes the matched positions, not their code points.
int32_t jaroMatchesScan(CodePoints s, CodePoints t, int32_t window, int32_t* targetHits,
                        int32_t* sourceHits) {
    const auto n = static_cast<int32_t>(s.size());
    const auto m = static_cast<int32_t>(t.size());
    ScratchArray<uint8_t, localLength> sourceMatched(static_cast<std::size_t>(n));
    std::memset(sourceMatched.data(), 0, static_cast<std::size_t>(n));
    int32_t count = 0;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t stop = std::min(i + window + 1, n);
        for (int32_t l = std::max(0, i - window); l < stop; ++l) {
            if (!sourceMatched[l] && s[l] == t[i]) {
                sourceMatched[l] = 1;
                targetHits[count++] = i;
                break;
            }
        }
    }
    for (int32_t l = 0, k = 0; l < n; ++l) {
        if (sourceMatched[l]) sourceHits[k++] = l;
    }
    return count;
}

}  // namespace

namespace {

enum class Kernel { fastest, plain };

float jaroWinkler(CodePoints s, CodePoints t, Kernel kernel) {
    const auto n = static_cast<int32_t>(s.size());
    const auto m = static_cast<int32_t>(t.size());
    if (n == 0 || m == 0) return 0.0f;
    const int32_t window = std::max(std::max(n, m) / 2 - 1, 0);

    const std::size_t most = static_cast<std::size_t>(std::min(n, m));
    // One more than the matches can number: the bit-parallel step writes each hit before it
    // knows whether to count it.
    // Room on the stack for values of up to 512 code points: long values of a few hundred
    // characters would otherwise allocate both arrays at every pair.
    ScratchArray<int32_t, 2 * localLength> targetHits(most + 1);
    ScratchArray<int32_t, 2 * localLength> sourceHits(most);
    int32_t matches = 0;
    // Transpositions: the k-th matched target code point against the k-th matched source one.
    int32_t differing = 0;
    if (kernel == Kernel::plain) {
        matches = jaroMatchesScan(s, t, window, targetHits.data(), sourceHits.data());
        for (int32_t k = 0; k < matches; ++k) {
            if (s[sourceHits[k]] != t[targetHits[k]]) ++differing;
        }
    } else {
        matches = n <= 64
                      ? jaroMatchesBitParallel(s, t, window, targetHits.data(), sourceHits.data())
                      : jaroMatchesLong(s, t, window, targetHits.data(), sourceHits.data());
        // The fast kernels write the matched code points themselves: a straight compare.
        for (int32_t k = 0; k < matches; ++k) differing += sourceHits[k] != targetHits[k] ? 1 : 0;
    }
    if (matches == 0) return 0.0f;
    const int32_t halfTranspositions = differing / 2;

    const auto k = static_cast<float>(matches);
    const float sum = k / static_cast<float>(m) + k / static_cast<float>(n) +
                      static_cast<float>(matches - halfTranspositions) / k;
    const auto jaro = static_cast<float>(static_cast<double>(sum) / 3.0);

    const int32_t prefixLimit = std::min({4, n, m});
    int32_t prefix = 0;
    while (prefix < prefixLimit && s[prefix] == t[prefix]) ++prefix;
    return jaro + static_cast<float>(prefix) * 0.1f * (1.0f - jaro);
}

}  // namespace

float jaroWinklerScore(CodePoints s, CodePoints t) {
    return jaroWinkler(s, t, Kernel::fastest);
}

float jaroWinklerScorePlain(CodePoints s, CodePoints t) {
    return jaroWinkler(s, t, Kernel::plain);
}

namespace {

// Longest common run with the pattern (at most 64 code points) as bit vectors: level k holds,
// for each text position j, the pattern positions where a common run of length k ends. Level
// k + 1 is level k shifted by one diagonal step and masked by the matches at j; the answer is
// the last non-empty level. Costs O(m x L) word operations.
int32_t longestRunBitParallel(CodePoints pattern, CodePoints text) {
    const PatternMasks masks(pattern);
    const std::size_t m = text.size();
    ScratchArray<uint64_t, localLength> matches(m);
    ScratchArray<uint64_t, localLength> level(m);
    uint64_t any = 0;
    for (std::size_t j = 0; j < m; ++j) {
        matches[j] = masks(text[j]);
        level[j] = matches[j];
        any |= matches[j];
    }
    int32_t longest = 0;
    while (any != 0) {
        ++longest;
        any = 0;
        for (std::size_t j = m - 1; j > 0; --j) {
            level[j] = matches[j] & (level[j - 1] << 1);
            any |= level[j];
        }
        level[0] = 0;
    }
    return longest;
}

// The same by walking every diagonal of the match matrix, for long values.
int32_t longestRunDiagonals(CodePoints s, CodePoints t) {
    const std::size_t n = s.size();
    const std::size_t m = t.size();
    int32_t longest = 0;
    for (std::size_t start = 0; start < n + m - 1; ++start) {
        std::size_t i = start < m ? 0 : start - m + 1;
        std::size_t j = start < m ? m - 1 - start : 0;
        int32_t run = 0;
        for (; i < n && j < m; ++i, ++j) {
            run = s[i] == t[j] ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

}  // namespace

float longestCommonSubstringScore(CodePoints s, CodePoints t) {
    const std::size_t n = s.size();
    const std::size_t m = t.size();
    if (n == 0 || m == 0) return 0.0f;
    const CodePoints& shorter = n <= m ? s : t;
    const CodePoints& longer = n <= m ? t : s;
    const int32_t longest = shorter.size() <= 64 ? longestRunBitParallel(shorter, longer)
                                                 : longestRunBlocks(shorter, longer);
    return 2.0f * static_cast<float>(longest) / static_cast<float>(n + m);
}

float longestCommonSubstringScorePlain(CodePoints s, CodePoints t) {
    if (s.empty() || t.empty()) return 0.0f;
    return 2.0f * static_cast<float>(longestRunDiagonals(s, t)) /
           static_cast<float>(s.size() + t.size());
}

float longestCommonPrefixScore(CodePoints s, CodePoints t) {
    const std::size_t limit = std::min(s.size(), t.size());
    std::size_t prefix = 0;
    while (prefix < limit && s[prefix] == t[prefix]) ++prefix;
    return 2.0f * static_cast<float>(prefix) / static_cast<float>(s.size() + t.size());
}

namespace {

bool isAscii(std::string_view text) {
    unsigned char high = 0;
    for (char c : text) high |= static_cast<unsigned char>(c);
    return (high & 0x80u) == 0;
}

}  // namespace

float longestCommonPrefixScore(std::string_view x, std::string_view y) {
    if (isAscii(x) && isAscii(y)) {
        // One byte per code point: the prefix is the first byte mismatch.
        const std::size_t limit = std::min(x.size(), y.size());
        std::size_t prefix = 0;
        while (prefix < limit && x[prefix] == y[prefix]) ++prefix;
        return 2.0f * static_cast<float>(prefix) / static_cast<float>(x.size() + y.size());
    }
    Utf8Reader s(x);
    Utf8Reader t(y);
    int32_t prefix = 0;
    int32_t n = 0;
    int32_t m = 0;
    bool same = true;
    while (!s.atEnd() || !t.atEnd()) {
        const bool hasS = !s.atEnd();
        const bool hasT = !t.atEnd();
        const int32_t a = hasS ? s.next() : 0;
        const int32_t b = hasT ? t.next() : 0;
        n += hasS;
        m += hasT;
        same = same && hasS && hasT && a == b;
        prefix += same;
    }
    return 2.0f * static_cast<float>(prefix) / static_cast<float>(n + m);
}

}  // namespace lodmatch
