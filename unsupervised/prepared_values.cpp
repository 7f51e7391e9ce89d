/*
 * Packs each subject's values into one record of 32-bit words and compares pairs of subjects by
 * walking those records. appendPrepared lays down a table of offsets and has appendPart write each
 * comparison's part behind it; joinPrepared takes over the words of several runs and notes where
 * each record starts. comparePrepared, readNames and readCodes then reach a part through partOf.
 * The words carry no type marks, so the put functions and WordReader must agree on the layout
 * exactly. Two sides compared at one table index must have been prepared with the same measure
 * there, as the source's alone decides how both are read.
 */
#include "unsupervised/prepared_values.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "similarity/string_measures.h"
#include "similarity/utf8.h"

namespace lodmatch {
namespace {

// A number in a text, allowing a leading currency sign and thousands separators ("$1,299.00").
bool parseAmount(std::string_view text, double& value) {
    text = trimmed(text);
    std::string digits;
    for (char c : text) {
        // Dropped wherever they stand, not just in front: "1 299" and "1,299" both read as 1299,
        // and a comma is never a decimal point.
        if (c == ',' || c == '$' || c == ' ') continue;
        digits += c;
    }
    if (digits.empty()) return false;
    char* end = nullptr;
    value = std::strtod(digits.c_str(), &end);
    // The whole text must be used up, so "37XBR6" is no amount although strtod reads 37 from it.
    // Infinities and NaN fail as well.
    return end == digits.c_str() + digits.size() && std::isfinite(value);
}

// One less the difference as a share of the larger magnitude: 90 against 100 gives 1 - 10 / 100 =
// 0.9. Amounts of opposite sign would fall below 0 and are held at 0.
float relativeSimilarity(double x, double y) {
    const double scale = std::max(std::fabs(x), std::fabs(y));
    // Both are zero and so equal; the division below would be 0 / 0.
    if (scale == 0) return 1.0f;
    return static_cast<float>(std::max(0.0, 1.0 - std::fabs(x - y) / scale));
}

// A code as written without case, blanks and punctuation: "KDL-37XBR6" is "kdl37xbr6".
std::string codeCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are kept whole. A value of
        // punctuation alone becomes empty, which comparePrepared treats as no value.
        if (asciiAlphanumeric(c) || static_cast<unsigned char>(c) >= 0x80) out += asciiLower(c);
    }
    return out;
}

std::string lowered(std::string_view text) {
    std::string out(trimmed(text));
    for (char& c : out) c = asciiLower(c);
    return out;
}

// Levenshtein similarity of two different codes, below 1 so only equal codes score 1.
float codeSimilarity(std::string_view a, std::string_view b) {
    thread_local std::vector<int32_t> s;
    thread_local std::vector<int32_t> t;
    // Room for one code point a byte, the most a text can decode to, then cut to the number
    // decoded. The buffers stay with the thread, so later pairs reuse their memory.
    s.resize(a.size());
    t.resize(b.size());
    s.resize(decodeUtf8(a, s.data()));
    t.resize(decodeUtf8(b, t.data()));
    return std::min(levenshteinScore(s, t), 0.999f);
}

// Writes a value's words at the end of a record.
template <typename T>
void put(LargeVector<int32_t>& out, T value) {
    // Records are counted in whole words; a double or a 64-bit key takes two.
    static_assert(sizeof(T) % sizeof(int32_t) == 0);
    const std::size_t at = out.size();
    out.resize(at + sizeof(T) / sizeof(int32_t));
    // Copied bytewise, since a word offset need not be aligned for an eight-byte value.
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// The length in bytes, then the bytes padded to a whole word: 5 bytes take 1 + (5 + 3) / 4 = 3
// words. WordReader::text rounds the same way to find the next value.
void putText(LargeVector<int32_t>& out, std::string_view text) {
    out.push_back(static_cast<int32_t>(text.size()));
    const std::size_t at = out.size();
    out.resize(at + (text.size() + 3) / 4, 0);
    std::memcpy(out.data() + at, text.data(), text.size());
}

// A name value: the texts of its tokens (ids without a text are left out), their count first.
// Names are kept as UTF-8 and decoded when compared: code points would take four to eight
// times the room.
void putName(LargeVector<int32_t>& out, const std::vector<int32_t>& ids,
             const std::vector<std::string>& texts) {
    // Kept as an index, because putText may grow the vector and move its words.
    const std::size_t countAt = out.size();
    out.push_back(0);
    for (int32_t id : ids) {
        if (id < 0 || static_cast<std::size_t>(id) >= texts.size()) continue;
        putText(out, texts[static_cast<std::size_t>(id)]);
        ++out[countAt];
    }
}

// Reads a record's words in order.
struct WordReader {
    // There is no end to check against: callers must read just as many values as the counts say,
    // in the types and order they were written.
    const int32_t* at;

    int32_t word() { return *at++; }
    template <typename T>
    T value() {
        T out;
        std::memcpy(&out, at, sizeof(T));
        at += sizeof(T) / sizeof(int32_t);
        return out;
    }
    std::string_view text() {
        const auto length = static_cast<std::size_t>(word());
        // The view points into the record itself, so it lasts only as long as the record's words.
        const std::string_view out(reinterpret_cast<const char*>(at), length);
        at += (length + 3) / 4;
        return out;
    }
};

// Appends one comparison's part of a subject's record.
void appendPart(LargeVector<int32_t>& out, AutoMeasure measure, int32_t predicate,
                const SPOEntry& entry, const std::vector<uint64_t>& codes,
                const std::vector<std::string>& tokenTexts) {
    if (measure == AutoMeasure::sharedCode) {
        // A subject without codes gets a count of 0 here, not the -1 of the other measures.
        out.push_back(static_cast<int32_t>(codes.size()));
        for (uint64_t code : codes) put(out, code);
        return;
    }
    if (measure == AutoMeasure::name) {
        auto lists = entry.tokenLists.find(predicate);
        if (lists == entry.tokenLists.end()) {
            // -1 says the predicate is missing, while 0 would be a present but empty list:
            // readNames returns false for the first, and true with no views for the second.
            out.push_back(-1);
            return;
        }
        out.push_back(static_cast<int32_t>(lists->second.size()));
        for (const std::vector<int32_t>& ids : lists->second) putName(out, ids, tokenTexts);
        return;
    }
    auto found = entry.strings.find(predicate);
    if (found == entry.strings.end() || found->second.empty()) {
        out.push_back(-1);
        return;
    }
    const std::vector<std::string>& values = found->second;
    if (measure == AutoMeasure::number) {
        out.push_back(static_cast<int32_t>(values.size()));
        for (const std::string& value : values) {
            double amount = 0;
            // A value that does not parse keeps its place with a flag of 0 and an amount that is
            // read past but not used, so each number value takes three words.
            out.push_back(parseAmount(value, amount) ? 1 : 0);
            put(out, amount);
        }
        return;
    }
    std::vector<std::string> texts;
    for (const std::string& value : values)
        texts.push_back(measure == AutoMeasure::code ? codeCharacters(value) : lowered(value));
    if (measure == AutoMeasure::exact) {
        // comparePrepared merges two such sets in one pass, which needs both in byte order and
        // without repeats. Codes skip this, as the best over all pairs depends on neither.
        std::sort(texts.begin(), texts.end());
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    }
    out.push_back(static_cast<int32_t>(texts.size()));
    for (const std::string& text : texts) putText(out, text);
}

// A reader at comparison `table`'s part of subject i, and the part's value count.
WordReader partOf(const PreparedValues& values, std::size_t i, std::size_t table, int32_t& count) {
    const int32_t* record = values.records[i];
    // Offsets count from the record's own start, so they hold wherever the words lie.
    WordReader reader{record + record[table]};
    count = reader.word();
    return reader;
}

}  // namespace

// Each measure accepted here needs its layout in appendPart, whose last branch would otherwise
// store it as lower-cased texts.
bool preparable(AutoMeasure measure) {
    return measure == AutoMeasure::code || measure == AutoMeasure::number ||
           measure == AutoMeasure::exact || measure == AutoMeasure::name ||
           measure == AutoMeasure::sharedCode;
}

void appendPrepared(PreparedPart& out, const std::vector<PreparedTable>& tables,
                    const SPOEntry& entry, const std::vector<uint64_t>& codes,
                    const std::vector<std::string>& tokenTexts) {
    const std::size_t record = out.words.size();
    out.words.resize(record + tables.size(), 0);
    for (std::size_t c = 0; c < tables.size(); ++c) {
        // With two tables the first part starts at 2; if it takes 3 words, the second starts at 5.
        // The offset goes in before its part is written, when the size still marks the part's
        // beginning.
        out.words[record + c] = static_cast<int32_t>(out.words.size() - record);
        appendPart(out.words, tables[c].first, tables[c].second, entry, codes, tokenTexts);
    }
    // Also the start of the next record, so `start` holds one entry more than there are records.
    out.start.push_back(static_cast<int64_t>(out.words.size()));
}

// Atomic, so sets made on several threads at once still get different numbers.
uint64_t nextPreparedSerial() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

PreparedValues joinPrepared(const std::vector<PreparedTable>& tables,
                            std::vector<PreparedPart>& parts) {
    PreparedValues out;
    for (const PreparedTable& table : tables) out.measures.push_back(table.first);
    std::size_t subjects = 0;
    for (const PreparedPart& part : parts) subjects += part.start.size() - 1;
    out.records.reserve(subjects);
    for (PreparedPart& part : parts) {
        out.parts.push_back(std::move(part.words));
        // Taken after the move. The record pointers rely on a moved LargeVector keeping its
        // buffer, also when out.parts grows, so these words must not be resized afterwards.
        const int32_t* words = out.parts.back().data();
        for (std::size_t i = 0; i + 1 < part.start.size(); ++i)
            out.records.push_back(words + part.start[i]);
        part = PreparedPart{};
    }
    return out;
}

PreparedValues prepareOne(PreparedTable table, const SPOEntry& entry,
                          const std::vector<std::string>& tokenTexts) {
    std::vector<PreparedPart> parts(1);
    // No code keys are passed, so a shared-code table would get a part with a count of 0.
    appendPrepared(parts[0], {table}, entry, {}, tokenTexts);
    return joinPrepared({table}, parts);
}

float comparePrepared(const PreparedValues& source, std::size_t s, const PreparedValues& target,
                      std::size_t t, std::size_t table) {
    int32_t sourceCount = 0;
    int32_t targetCount = 0;
    const WordReader sourcePart = partOf(source, s, table, sourceCount);
    const WordReader targetPart = partOf(target, t, table, targetCount);
    // Past this point both sides hold at least one value, which the default case needs to read its
    // first texts.
    if (sourceCount <= 0 || targetCount <= 0) return -1.0f;
    float best = -1.0f;
    switch (source.measures[table]) {
        case AutoMeasure::number: {
            WordReader x = sourcePart;
            for (int32_t i = 0; i < sourceCount; ++i) {
                const bool xParsed = x.word() != 0;
                const auto a = x.value<double>();
                // The target's values are read again from the first for each source value, from a
                // fresh copy of the reader.
                WordReader y = targetPart;
                for (int32_t j = 0; j < targetCount; ++j) {
                    const bool yParsed = y.word() != 0;
                    const auto b = y.value<double>();
                    // An unparsed side gives -1, which cannot raise the best, so -1 comes back
                    // when no pair parsed.
                    best = std::max(best, xParsed && yParsed ? relativeSimilarity(a, b) : -1.0f);
                }
            }
            return best;
        }
        case AutoMeasure::code: {
            WordReader x = sourcePart;
            for (int32_t i = 0; i < sourceCount; ++i) {
                const std::string_view a = x.text();
                WordReader y = targetPart;
                for (int32_t j = 0; j < targetCount; ++j) {
                    const std::string_view b = y.text();
                    const float value = a.empty() || b.empty() ? -1.0f
                                        : a == b               ? 1.0f
                                                               : codeSimilarity(a, b);
                    best = std::max(best, value);
                }
            }
            return best;
        }
        default: {
            // The Jaccard coefficient of the two sorted value sets: 1 for one equal value, and
            // a share for many-valued links (friends, courses) that partly agree.
            int32_t common = 0;
            WordReader x = sourcePart;
            WordReader y = targetPart;
            std::string_view a = x.text();
            std::string_view b = y.text();
            for (int32_t i = 0, j = 0; i < sourceCount && j < targetCount;) {
                // The smaller text is passed over, or both when equal, and a new one is read only
                // while values remain. For {x, y} and {y, z}: x is passed, y is common, and the
                // result is 1 / (2 + 2 - 1) = 0.33.
                const int order = a.compare(b);
                if (order <= 0 && ++i < sourceCount) a = x.text();
                if (order >= 0 && ++j < targetCount) b = y.text();
                common += order == 0 ? 1 : 0;
            }
            return static_cast<float>(common) /
                   static_cast<float>(sourceCount + targetCount - common);
        }
    }
}

bool readNames(const PreparedValues& values, std::size_t i, std::size_t table,
               std::vector<NameView>& views, std::vector<int32_t>& points) {
    int32_t count = 0;
    const WordReader start = partOf(values, i, table, count);
    if (count < 0) {
        views.clear();
        return false;
    }
    // Room for every value's joined form and tokens: never more code points than bytes.
    WordReader reader = start;
    std::size_t room = 0;
    for (int32_t v = 0; v < count; ++v) {
        const int32_t tokens = reader.word();
        // Twice the bytes, for the token alone and within the joined form, and one for a blank:
        // tokens "ab" and "cd" get 5 + 5 = 10 places and use 2 + 2 + 5 = 9.
        for (int32_t t = 0; t < tokens; ++t) room += 2 * reader.text().size() + 1;
    }
    // Sized once, before any decoding: growing later could move the code points that earlier views
    // refer to. For the same reason, a further call with the same `points` invalidates the views
    // of the last.
    points.resize(room);
    std::size_t used = 0;
    const auto decode = [&](std::string_view text) {
        const std::size_t length = decodeUtf8(text, points.data() + used);
        const std::span<const int32_t> out(points.data() + used, length);
        used += length;
        return out;
    };
    thread_local std::string joined;
    reader = start;
    views.resize(static_cast<std::size_t>(count));
    for (NameView& view : views) {
        view.tokens.resize(static_cast<std::size_t>(reader.word()));
        joined.clear();
        for (std::span<const int32_t>& token : view.tokens) {
            const std::string_view text = reader.text();
            if (!joined.empty()) joined += ' ';
            joined += text;
            token = decode(text);
        }
        view.joined = decode(joined);
    }
    return true;
}

void readCodes(const PreparedValues& values, std::size_t i, std::size_t table,
               std::vector<uint64_t>& codes) {
    int32_t count = 0;
    WordReader reader = partOf(values, i, table, count);
    // A negative count cast to std::size_t would ask for an enormous size.
    codes.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (uint64_t& code : codes) code = reader.value<uint64_t>();
}

}  // namespace lodmatch
