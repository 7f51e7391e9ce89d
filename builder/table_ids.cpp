/*
 * Converts between free text and IRI segments, and derives the base that stands in front of them.
 * Encoding and decoding work byte by byte and keep no state. The default base ends in ':' and its
 * file name part is encoded, so cutting a common prefix after its last delimiter can recover it
 * from finished subject IRIs.
 */
#include "builder/table_ids.h"

#include <algorithm>
#include <cctype>

namespace lodmatch {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string encodeIriSegment(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A plain char may be negative, which isalnum does not accept and which would spoil the
        // digit lookups below. '%' itself is escaped too, as %25, so decoding is unambiguous.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || u >= 0x80) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

std::optional<std::string> decodeIriSegment(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            out += segment[i];
            continue;
        }
        // Both hex digits must lie inside the segment: in "ab%2" the escape starts at 2 and 2 + 2
        // reaches the size 4, so it is rejected.
        if (i + 2 >= segment.size()) return std::nullopt;
        const int high = hexValue(segment[i + 1]);
        const int low = hexValue(segment[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string defaultTableBase(const std::string& path) {
    std::string_view name = path;
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    // The order matters: "cities.csv.gz" loses ".gz" first and only then ends in ".csv", leaving
    // "cities". The comparison is case-sensitive.
    for (std::string_view ending : {".gz", ".csv", ".tsv"}) {
        if (endsWith(name, ending)) name.remove_suffix(ending.size());
    }
    return "urn:lodmatch:" + encodeIriSegment(name) + ":";
}

std::string inferSubjectBase(const std::vector<std::string>& names) {
    if (names.empty()) return "";
    std::string_view common = names.front();
    for (const std::string& name : names) {
        const auto [mismatch, ignored] =
            std::mismatch(common.begin(), common.end(), name.begin(), name.end());
        common = common.substr(0, static_cast<std::size_t>(mismatch - common.begin()));
    }
    // The common prefix can run into the ids: "urn:lodmatch:cities:10" and
    // "urn:lodmatch:cities:12" share "urn:lodmatch:cities:1", which is cut back to
    // "urn:lodmatch:cities:".
    const std::size_t cut = common.find_last_of(":/#");
    return cut == std::string_view::npos ? "" : std::string(common.substr(0, cut + 1));
}

}  // namespace lodmatch
