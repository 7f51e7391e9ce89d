/*
 * Computes string, number and token-list measures plainly, with similarity choosing one by number.
 * The string measures pass both texts through decode first, so their lengths and positions count
 * code points, not bytes. The token measures work on integer ids, and the weighted ones look up
 * term and document frequencies for each token they score. similarity tests that both subjects
 * have the property, then feeds value pairs to the chosen measure and keeps the best score.
 * Nothing is kept between calls.
 */
#include "tests/support/reference_similarity.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

namespace lodmatch::reference {

// The lead byte alone decides how many bytes a character takes; continuation bytes are masked, not
// checked. The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9. A stray continuation byte counts as a
// one-byte character and keeps its low seven bits.
std::vector<int32_t> decode(const std::string& text) {
    std::vector<int32_t> out;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const std::size_t length = b[i] >= 0xF0 ? 4 : b[i] >= 0xE0 ? 3 : b[i] >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text would make the reads below run past it, so the
        // leftover bytes become one code each: a final E2 82 gives 0x62 and 0x02.
        if (i + length > size) {
            for (; i < size; ++i) out.push_back(b[i] & 0x7F);
            break;
        }
        if (length == 4) {
            out.push_back(((b[i] & 0x07) << 18) | ((b[i + 1] & 0x3F) << 12) |
                          ((b[i + 2] & 0x3F) << 6) | (b[i + 3] & 0x3F));
        } else if (length == 3) {
            out.push_back(((b[i] & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F));
        } else if (length == 2) {
            out.push_back(((b[i] & 0x1F) << 6) | (b[i + 1] & 0x3F));
        } else {
            out.push_back(b[i] & 0x7F);
        }
        i += length;
    }
    return out;
}

// Keeps two rows of the edit table. At the start of a round, previous[q] is the distance between
// the first j codes of s and the first q of t. The swap makes the new row the previous one, so the
// answer is read from previous, which is also right when s is empty: m insertions.
int32_t levenshteinDistance(const std::vector<int32_t>& s, const std::vector<int32_t>& t) {
    const std::size_t m = t.size();
    std::vector<int32_t> previous(m + 1);
    std::vector<int32_t> current(m + 1);
    for (std::size_t q = 0; q <= m; ++q) previous[q] = static_cast<int32_t>(q);
    for (std::size_t j = 0; j < s.size(); ++j) {
        current[0] = static_cast<int32_t>(j + 1);
        for (std::size_t q = 1; q <= m; ++q) {
            current[q] = std::min({previous[q] + 1, current[q - 1] + 1,
                                   previous[q - 1] + (t[q - 1] == s[j] ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    return previous[m];
}

float levenshtein(const std::string& x, const std::string& y) {
    const std::vector<int32_t> s = decode(x);
    const std::vector<int32_t> t = decode(y);
    const int32_t d = levenshteinDistance(s, t);
    return 1.0f - static_cast<float>(d) / static_cast<float>(std::max(s.size(), t.size()));
}

// For "martha" and "marhta" the window is 2, all 6 letters match and 2 are out of order, so h = 1
// and jaro = (1 + 1 + 5/6) / 3 = 0.944. The shared prefix "mar" lifts it to 0.944 + 0.3 * 0.056 =
// 0.961.
float jaroWinkler(const std::string& x, const std::string& y) {
    const std::vector<int32_t> s = decode(x);
    const std::vector<int32_t> t = decode(y);
    const auto n = static_cast<int32_t>(s.size());
    const auto m = static_cast<int32_t>(t.size());
    if (n == 0 || m == 0) return 0.0f;
    // Short strings would give a negative window (1 / 2 - 1 = -1), hence the floor of 0, which
    // still compares equal positions.
    const int32_t w = std::max(std::max(n, m) / 2 - 1, 0);
    std::vector<bool> sm(s.size()), tm(t.size());
    int32_t k = 0;
    for (int32_t i = 0; i < m; ++i) {
        for (int32_t l = std::max(0, i - w); l < std::min(i + w + 1, n); ++l) {
            // A position of s can be used once, and the break gives t[i] at most one partner, so
            // sm and tm end with k marks each.
            if (s[l] == t[i] && !sm[l]) {
                sm[l] = tm[i] = true;
                ++k;
                break;
            }
        }
    }
    if (k == 0) return 0.0f;
    int32_t c = 0;
    int32_t cursor = 0;
    // Walks the matched codes of both strings in order. The equal number of marks keeps cursor
    // inside s.
    for (int32_t i = 0; i < m; ++i) {
        if (!tm[i]) continue;
        while (!sm[cursor]) ++cursor;
        if (s[cursor++] != t[i]) ++c;
    }
    const int32_t h = c / 2;
    const float sum = static_cast<float>(k) / static_cast<float>(m) +
                      static_cast<float>(k) / static_cast<float>(n) +
                      static_cast<float>(k - h) / static_cast<float>(k);
    const auto jaro = static_cast<float>(static_cast<double>(sum) / 3.0);
    int32_t p = 0;
    while (p < std::min({4, n, m}) && s[p] == t[p]) ++p;
    return jaro + static_cast<float>(p) * 0.1f * (1.0f - jaro);
}

float longestCommonSubstring(const std::string& x, const std::string& y) {
    const std::vector<int32_t> s = decode(x);
    const std::vector<int32_t> t = decode(y);
    const std::size_t n = s.size();
    const std::size_t m = t.size();
    if (n == 0 || m == 0) return 0.0f;
    std::vector<int32_t> previous(m), current(m);
    int32_t longest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            if (t[j] == s[i]) {
                // Extends the run that ended one position earlier in both strings; the first row
                // or column has no such run and starts at 1.
                current[j] = (i > 0 && j > 0) ? previous[j - 1] + 1 : 1;
                longest = std::max(longest, current[j]);
            } else {
                // Needed because the swapped buffer still holds run lengths from two rows back.
                current[j] = 0;
            }
        }
        std::swap(previous, current);
    }
    return 2.0f * static_cast<float>(longest) / static_cast<float>(n + m);
}

float longestCommonPrefix(const std::string& x, const std::string& y) {
    const std::vector<int32_t> s = decode(x);
    const std::vector<int32_t> t = decode(y);
    std::size_t p = 0;
    while (p < s.size() && p < t.size() && s[p] == t[p]) ++p;
    return 2.0f * static_cast<float>(p) / static_cast<float>(s.size() + t.size());
}

namespace {

// A token without an entry weighs 0, so it adds nothing to a score.
float lookup(const Frequencies& map, int32_t token) {
    auto found = map.find(token);
    return found == map.end() ? 0.0f : found->second;
}

float bm25(const Tokens& a, const Tokens& b, const Frequencies& tf, const Frequencies& idf,
           bool positionWeighted) {
    const float j = jaccard(a, b);
    if (j == 0.0f) return 0.0f;
    float sum = 0.0f;
    bool anchored = false;
    int32_t i0 = 0, j0 = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(a.size()); ++i) {
        for (int32_t k = 0; k < static_cast<int32_t>(b.size()); ++k) {
            if (a[i] != b[k]) continue;
            // The first equal pair fixes the alignment, and later pairs are discounted by how far
            // they shift from it. With a = [5, 7] and b = [5, 9, 7], token 5 anchors at (0, 0) and
            // token 7 at (1, 2) gets g = 1 / (|1 - 2| + 1) = 0.5.
            if (!anchored) {
                anchored = true;
                i0 = i;
                j0 = k;
            }
            const float g = positionWeighted
                                ? 1.0f / static_cast<float>(std::abs((i - i0) - (k - j0)) + 1)
                                : 1.0f;
            const float f = lookup(tf, b[k]);
            // Added for every matching position pair, so a token occurring twice in both lists
            // counts four times here, though only once in the Jaccard factor.
            sum += f * lookup(idf, b[k]) * 2.2f / (f + 0.3f) * g;
        }
    }
    return j * sum;
}

}  // namespace

// Repeats collapse: [1, 1, 2] against [2, 3] gives 1/3.
float jaccard(const Tokens& a, const Tokens& b) {
    const std::unordered_set<int32_t> sa(a.begin(), a.end());
    std::unordered_set<int32_t> intersection;
    for (int32_t t : b) {
        if (sa.contains(t)) intersection.insert(t);
    }
    std::unordered_set<int32_t> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    return static_cast<float>(intersection.size()) / static_cast<float>(all.size());
}

// Each side is weighted from its own tables. If a has weights 3 and 4, and b has only the first
// token with weight 2, the result is 6 / sqrt(4 * 25) = 0.6.
float tfidfCosine(const Tokens& a, const Tokens& b, const Frequencies& tfSource,
                  const Frequencies& idfSource, const Frequencies& tfTarget,
                  const Frequencies& idfTarget) {
    const std::set<int32_t> s(a.begin(), a.end());
    const std::set<int32_t> t(b.begin(), b.end());
    bool common = false;
    for (int32_t u : t) common = common || s.contains(u);
    if (!common) return 0.0f;
    // An ordered set fixes the order in which the floats are summed.
    std::set<int32_t> all = s;
    all.insert(t.begin(), t.end());
    float na = 0, nb = 0, dot = 0;
    for (int32_t u : all) {
        float x = 0, y = 0;
        if (s.contains(u)) {
            x = lookup(tfSource, u) * lookup(idfSource, u);
            na += x * x;
        }
        if (t.contains(u)) {
            y = lookup(idfTarget, u) * lookup(tfTarget, u);
            nb += y * y;
        }
        if (x != 0 && y != 0) dot += y * x;
    }
    return dot / std::sqrt(nb * na);
}

float modifiedBm25(const Tokens& a, const Tokens& b, const Frequencies& tf,
                   const Frequencies& idf) {
    return bm25(a, b, tf, idf, true);
}

float jaccardBm25(const Tokens& a, const Tokens& b, const Frequencies& tf, const Frequencies& idf) {
    return bm25(a, b, tf, idf, false);
}

float similarity(int32_t function, const DataSource& sourceRepository,
                 const DataSource& targetRepository, const SPOEntry& source, const SPOEntry& target,
                 int32_t p, int32_t q) {
    // Starts from 0, so empty lists score 0. A NaN, such as levenshtein's 0/0 for two empty
    // strings, fails the comparison and is passed over.
    auto maximum = [](const auto& xs, const auto& ys, auto score) {
        float best = 0;
        for (const auto& x : xs) {
            for (const auto& y : ys) {
                const float s = score(x, y);
                if (s > best) best = s;
            }
        }
        return best;
    };
    if (function == 0) {
        // -1 marks a property missing on either side, distinct from 0 for values that are present
        // but unlike.
        if (!source.strings.contains(p) || !target.strings.contains(q)) return -1;
        return maximum(
            source.strings.at(p), target.strings.at(q),
            [](const std::string& x, const std::string& y) { return x == y ? 1.0f : 0.0f; });
    }
    if (function == 1) {
        if (!source.numbers.contains(p) || !target.numbers.contains(q)) return -1;
        // The score falls with the gap: 1990 against 1993 gives 1 / (3 + 1) = 0.25.
        return maximum(source.numbers.at(p), target.numbers.at(q),
                       [](float x, float y) { return 1.0f / (std::fabs(x - y) + 1.0f); });
    }
    // Presence is judged by the token lists even for the string measures, so strings must hold the
    // property whenever tokenLists does.
    if (!source.tokenLists.contains(p) || !target.tokenLists.contains(q)) return -1;
    const auto& xs = source.tokenLists.at(p);
    const auto& ys = target.tokenLists.at(q);
    const auto& sx = source.strings.at(p);
    const auto& sy = target.strings.at(q);
    switch (function) {
        case 2:
            return maximum(sx, sy, levenshtein);
        case 3:
            return maximum(sx, sy, jaroWinkler);
        case 4:
            return maximum(sx, sy, longestCommonSubstring);
        case 5:
            return maximum(sx, sy, longestCommonPrefix);
        case 6:
            return maximum(xs, ys, jaccard);
        case 7:
            return maximum(xs, ys, [&](const Tokens& a, const Tokens& b) {
                return tfidfCosine(a, b, source.termFrequencies, sourceRepository.idfTable,
                                   target.termFrequencies, targetRepository.idfTable);
            });
        case 8:
            return maximum(xs, ys, [&](const Tokens& a, const Tokens& b) {
                // Both BM25 measures take their weights from the target alone, unlike the cosine
                // above.
                return modifiedBm25(a, b, target.termFrequencies, targetRepository.idfTable);
            });
        default:
            return maximum(xs, ys, [&](const Tokens& a, const Tokens& b) {
                return jaccardBm25(a, b, target.termFrequencies, targetRepository.idfTable);
            });
    }
}

}  // namespace lodmatch::reference
