#include "builder/plain_ntriples.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

#include "builder/utf8_check.h"

namespace lodmatch {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// Bytes that end or decline the plain scan of an IRI ('>' and what an IRI cannot hold) and of
// a literal ('"', '\\' and control characters but tab): one table lookup a byte.
struct ScanStops {
    bool iri[256] = {};
    bool literal[256] = {};
    constexpr ScanStops() {
        for (int c = 0; c <= 0x20; ++c) iri[c] = true;
        for (unsigned char c : std::string_view("<>\"{}|^`\\")) iri[c] = true;
        for (int c = 0; c < 0x20; ++c) literal[c] = c != '\t';
        literal[static_cast<unsigned char>('"')] = true;
        literal[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr ScanStops stops;

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the next term or word from the line; every reader returns false to decline.
class LineCursor {
  public:
    explicit LineCursor(std::string_view line) : line_(line) {}

    void skipSpaces() {
        while (at_ < line_.size() && isSpace(line_[at_])) ++at_;
    }
    bool atEnd() const { return at_ == line_.size(); }
    char peek() const { return at_ < line_.size() ? line_[at_] : '\0'; }

    // An absolute IRI without escapes or characters an IRI cannot hold.
    bool iri(std::string_view& text) {
        if (peek() != '<') return false;
        const std::size_t start = ++at_;
        while (at_ < line_.size() && !stops.iri[static_cast<unsigned char>(line_[at_])]) ++at_;
        if (at_ == line_.size() || line_[at_] != '>') return false;
        text = line_.substr(start, at_ - start);
        ++at_;
        return hasScheme(text);
    }

    // "_:" and a label of letters, digits, '_' and '-' (not starting with '-').
    bool blank(std::string_view& label) {
        if (line_.substr(at_, 2) != "_:") return false;
        at_ += 2;
        const std::size_t start = at_;
        while (at_ < line_.size() && (isAsciiLetter(line_[at_]) || isAsciiDigit(line_[at_]) ||
                                      line_[at_] == '_' || (line_[at_] == '-' && at_ > start))) {
            ++at_;
        }
        label = line_.substr(start, at_ - start);
        return !label.empty() && (atEnd() || isSpace(peek()));
    }

    bool node(RdfTerm& term) {
        if (peek() == '<') {
            term.type = RdfTermType::iri;
            return iri(term.text);
        }
        term.type = RdfTermType::blank;
        return blank(term.text);
    }

    // A quoted literal with optional language tag or datatype. The text is a view of the line
    // when it has no escapes, else decoded into `scratch`, which also takes the lower-cased
    // language tag.
    bool literal(RdfTerm& term, std::string& scratch) {
        if (peek() != '"') return false;
        term.type = RdfTermType::literal;
        const std::size_t start = ++at_;
        bool escaped = false;
        while (at_ < line_.size()) {
            while (at_ < line_.size() && !stops.literal[static_cast<unsigned char>(line_[at_])]) {
                ++at_;
            }
            if (at_ >= line_.size() || line_[at_] == '"') break;
            if (line_[at_] != '\\') return false;  // a control character
            escaped = true;
            at_ += 2;
        }
        if (at_ >= line_.size()) return false;
        const std::string_view raw = line_.substr(start, at_ - start);
        ++at_;
        scratch.clear();
        if (escaped && !unescape(raw, scratch)) return false;
        const std::size_t textLength = scratch.size();
        std::size_t languageLength = 0;
        if (peek() == '@') {
            ++at_;
            const std::size_t tagStart = at_;
            if (!languageTag()) return false;
            for (char c : line_.substr(tagStart, at_ - tagStart)) {
                scratch.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            }
            languageLength = at_ - tagStart;
        } else if (line_.substr(at_, 2) == "^^") {
            at_ += 2;
            if (!iri(term.datatype)) return false;
        }
        term.text = escaped ? std::string_view(scratch).substr(0, textLength) : raw;
        if (languageLength > 0) term.language = std::string_view(scratch).substr(textLength);
        return true;
    }

    // The final '.', then spaces and an optional comment.
    bool end() {
        skipSpaces();
        if (peek() != '.') return false;
        ++at_;
        skipSpaces();
        return atEnd() || peek() == '#';
    }

  private:
    static bool hasScheme(std::string_view iri) {
        if (iri.empty() || !isAsciiLetter(iri[0])) return false;
        for (std::size_t i = 1; i < iri.size(); ++i) {
            const char c = iri[i];
            if (c == ':') return true;
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') {
                return false;
            }
        }
        return false;
    }

    // Letters, then '-'-separated groups of letters and digits.
    bool languageTag() {
        const std::size_t start = at_;
        while (at_ < line_.size() && isAsciiLetter(line_[at_])) ++at_;
        if (at_ == start) return false;
        while (peek() == '-') {
            const std::size_t group = ++at_;
            while (at_ < line_.size() && (isAsciiLetter(line_[at_]) || isAsciiDigit(line_[at_]))) {
                ++at_;
            }
            if (at_ == group) return false;
        }
        return true;
    }

    static int hexValue(char c) {
        if (isAsciiDigit(c)) return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Decodes \t \b \n \r \f \" \\ and \uXXXX, \UXXXXXXXX naming a character (not NUL, not a
    // surrogate); any other escape is declined.
    static bool unescape(std::string_view raw, std::string& out) {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                out.push_back(raw[i]);
                continue;
            }
            if (++i == raw.size()) return false;
            constexpr std::string_view escapes = "tbnrf\"\\";
            constexpr std::string_view meanings = "\t\b\n\r\f\"\\";
            if (const std::size_t simple = escapes.find(raw[i]); simple != std::string_view::npos) {
                out.push_back(meanings[simple]);
                continue;
            }
            if (raw[i] != 'u' && raw[i] != 'U') return false;
            const std::size_t digits = raw[i] == 'u' ? 4 : 8;
            if (raw.size() - i - 1 < digits) return false;
            uint32_t code = 0;
            for (std::size_t d = 1; d <= digits; ++d) {
                const int value = hexValue(raw[i + d]);
                if (value < 0) return false;
                code = code * 16 + static_cast<uint32_t>(value);
            }
            if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
            utf8proc_uint8_t bytes[4];
            const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code), bytes);
            out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
            i += digits;
        }
        return true;
    }

    std::string_view line_;
    std::size_t at_ = 0;
};

}  // namespace

PlainLine readPlainNTriplesLine(std::string_view line, PlainStatement& out, std::string& scratch) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A NUL byte, even in a comment, is refused before the parser sees it (it would take it
    // for the end of its buffer): that is the parser path's to report. A carriage return
    // inside the line ends a line for the parser: left to it as well.
    if (std::memchr(line.data(), '\0', line.size()) != nullptr ||
        std::memchr(line.data(), '\r', line.size()) != nullptr) {
        return PlainLine::declined;
    }
    // Bytes past ASCII: only well-formed UTF-8 is read here (Raptor reports the rest).
    if (invalidUtf8Offset(line) != std::string_view::npos) {
        return PlainLine::declined;
    }
    LineCursor cursor(line);
    cursor.skipSpaces();
    if (cursor.atEnd() || cursor.peek() == '#') return PlainLine::nothing;
    out = {};
    if (!cursor.node(out.subject)) return PlainLine::declined;
    cursor.skipSpaces();
    out.predicate.type = RdfTermType::iri;
    if (!cursor.iri(out.predicate.text)) return PlainLine::declined;
    cursor.skipSpaces();
    const bool object =
        cursor.peek() == '"' ? cursor.literal(out.object, scratch) : cursor.node(out.object);
    if (!object || !cursor.end()) return PlainLine::declined;
    return PlainLine::statement;
}

bool PlainLineStream::line(std::string_view text) {
    const PlainLine read = readPlainNTriplesLine(text, statement_, scratch_);
    if (read == PlainLine::declined) return false;
    if (read == PlainLine::statement) {
        handler_(statement_.subject, statement_.predicate, statement_.object);
    }
    ++lines_;
    countedLines_ += read == PlainLine::statement;
    return true;
}

bool PlainLineStream::add(std::string_view bytes) {
    if (!unfinished_.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            unfinished_.append(bytes);
            return true;
        }
        unfinished_.append(bytes.substr(0, end + 1));
        bytes.remove_prefix(end + 1);
        if (!line(unfinished_)) {
            rest_ = unfinished_;
            rest_.append(bytes);
            return false;
        }
        unfinished_.clear();
    }
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            unfinished_.assign(bytes);
            return true;
        }
        if (!line(bytes.substr(0, end + 1))) {
            rest_.assign(bytes);
            return false;
        }
        bytes.remove_prefix(end + 1);
    }
    return true;
}

bool PlainLineStream::finish() {
    if (unfinished_.empty() || line(unfinished_)) return true;
    rest_ = unfinished_;
    return false;
}

}  // namespace lodmatch
