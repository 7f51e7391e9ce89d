#include "unsupervised/prepared_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "base/text.h"
#include "base/worker_threads.h"
#include "similarity/string_measures.h"
#include "similarity/utf8.h"

namespace lodmatch {
namespace {

// A number in a text, allowing a leading currency sign and thousands separators ("$1,299.00").
bool parseAmount(std::string_view text, double& value) {
    text = trimmed(text);
    std::string digits;
    for (char c : text) {
        if (c == ',' || c == '$' || c == ' ') continue;
        digits += c;
    }
    if (digits.empty()) return false;
    char* end = nullptr;
    value = std::strtod(digits.c_str(), &end);
    return end == digits.c_str() + digits.size() && std::isfinite(value);
}

float relativeSimilarity(double x, double y) {
    const double scale = std::max(std::fabs(x), std::fabs(y));
    if (scale == 0) return 1.0f;
    return static_cast<float>(std::max(0.0, 1.0 - std::fabs(x - y) / scale));
}

// A code as written without case, blanks and punctuation: "KDL-37XBR6" is "kdl37xbr6".
std::string codeCharacters(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || u >= 0x80) out += static_cast<char>(std::tolower(u));
    }
    return out;
}

std::string lowered(std::string_view text) {
    std::string out(trimmed(text));
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Levenshtein similarity of two different codes, below 1 so only equal codes score 1.
float codeSimilarity(std::string_view a, std::string_view b) {
    thread_local std::vector<int32_t> s;
    thread_local std::vector<int32_t> t;
    s.resize(a.size());
    t.resize(b.size());
    s.resize(decodeUtf8(a, s.data()));
    t.resize(decodeUtf8(b, t.data()));
    return std::min(levenshteinScore(s, t), 0.999f);
}

template <typename T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

template <typename T>
T get(const char*& at) {
    T value;
    std::memcpy(&value, at, sizeof(value));
    at += sizeof(value);
    return value;
}

std::string_view getText(const char*& at) {
    const auto length = get<uint32_t>(at);
    const std::string_view text(at, length);
    at += length;
    return text;
}

// Appends one comparison's part of a subject's record.
void appendPart(std::string& out, AutoMeasure measure, const std::vector<std::string>* values) {
    if (!values) {
        put<uint32_t>(out, 0);
        return;
    }
    std::vector<std::string> texts;
    if (measure == AutoMeasure::number) {
        put(out, static_cast<uint32_t>(values->size()));
        for (const std::string& value : *values) {
            double amount = 0;
            put<uint8_t>(out, parseAmount(value, amount) ? 1 : 0);
            put(out, amount);
        }
        return;
    }
    for (const std::string& value : *values)
        texts.push_back(measure == AutoMeasure::code ? codeCharacters(value) : lowered(value));
    if (measure == AutoMeasure::exact) {
        std::sort(texts.begin(), texts.end());
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    }
    put(out, static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts) {
        put(out, static_cast<uint32_t>(text.size()));
        out += text;
    }
}

// Where comparison `table`'s part of subject i begins, and its value count.
const char* partOf(const PreparedValues& values, std::size_t i, std::size_t table,
                   uint32_t& count) {
    const char* record = values.bytes.data() + values.start[i];
    const char* at = record + table * sizeof(uint32_t);
    at = record + get<uint32_t>(at);
    count = get<uint32_t>(at);
    return at;
}

}  // namespace

bool preparable(AutoMeasure measure) {
    return measure == AutoMeasure::code || measure == AutoMeasure::number ||
           measure == AutoMeasure::exact;
}

PreparedValues prepareValues(const std::vector<SPOEntry>& entries,
                             const std::vector<std::pair<AutoMeasure, int32_t>>& comparisons,
                             int32_t threads) {
    std::vector<PreparedValues> shares(static_cast<std::size_t>(std::max(threads, 1)));
    runOverShares(entries.size(), threads, [&](std::size_t begin, std::size_t end, int32_t share) {
        PreparedValues& part = shares[static_cast<std::size_t>(share)];
        std::string record;
        for (std::size_t i = begin; i < end; ++i) {
            record.assign(comparisons.size() * sizeof(uint32_t), '\0');
            for (std::size_t c = 0; c < comparisons.size(); ++c) {
                const auto offset = static_cast<uint32_t>(record.size());
                std::memcpy(record.data() + c * sizeof(uint32_t), &offset, sizeof(offset));
                auto values = entries[i].strings.find(comparisons[c].second);
                appendPart(record, comparisons[c].first,
                           values == entries[i].strings.end() ? nullptr : &values->second);
            }
            part.bytes += record;
            part.start.push_back(static_cast<int64_t>(part.bytes.size()));
        }
    });
    PreparedValues out;
    for (const auto& comparison : comparisons) out.measures.push_back(comparison.first);
    std::size_t size = 0;
    for (const PreparedValues& part : shares) size += part.bytes.size();
    out.bytes.reserve(size);
    for (PreparedValues& part : shares) {
        const auto base = static_cast<int64_t>(out.bytes.size());
        for (std::size_t i = 1; i < part.start.size(); ++i) out.start.push_back(base + part.start[i]);
        out.bytes += part.bytes;
        part = PreparedValues{};
    }
    return out;
}

float comparePrepared(const PreparedValues& source, std::size_t s, const PreparedValues& target,
                      std::size_t t, std::size_t table) {
    uint32_t sourceCount = 0;
    uint32_t targetCount = 0;
    const char* sourcePart = partOf(source, s, table, sourceCount);
    const char* targetPart = partOf(target, t, table, targetCount);
    if (sourceCount == 0 || targetCount == 0) return -1.0f;
    float best = -1.0f;
    switch (source.measures[table]) {
        case AutoMeasure::number: {
            const char* x = sourcePart;
            for (uint32_t i = 0; i < sourceCount; ++i) {
                const bool xParsed = get<uint8_t>(x) != 0;
                const auto a = get<double>(x);
                const char* y = targetPart;
                for (uint32_t j = 0; j < targetCount; ++j) {
                    const bool yParsed = get<uint8_t>(y) != 0;
                    const auto b = get<double>(y);
                    best = std::max(best, xParsed && yParsed ? relativeSimilarity(a, b) : -1.0f);
                }
            }
            return best;
        }
        case AutoMeasure::code: {
            const char* x = sourcePart;
            for (uint32_t i = 0; i < sourceCount; ++i) {
                const std::string_view a = getText(x);
                const char* y = targetPart;
                for (uint32_t j = 0; j < targetCount; ++j) {
                    const std::string_view b = getText(y);
                    const float value = a.empty() || b.empty() ? -1.0f
                                        : a == b              ? 1.0f
                                                              : codeSimilarity(a, b);
                    best = std::max(best, value);
                }
            }
            return best;
        }
        default: {
            // The Jaccard coefficient of the two sorted value sets: 1 for one equal value, and
            // a share for many-valued links (friends, courses) that partly agree.
            uint32_t common = 0;
            const char* x = sourcePart;
            const char* y = targetPart;
            std::string_view a = getText(x);
            std::string_view b = getText(y);
            for (uint32_t i = 0, j = 0; i < sourceCount && j < targetCount;) {
                const int order = a.compare(b);
                if (order <= 0 && ++i < sourceCount) a = getText(x);
                if (order >= 0 && ++j < targetCount) b = getText(y);
                common += order == 0 ? 1 : 0;
            }
            return static_cast<float>(common) /
                   static_cast<float>(sourceCount + targetCount - common);
        }
    }
}

}  // namespace lodmatch
