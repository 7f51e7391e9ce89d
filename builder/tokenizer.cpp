/*
 * Splits text into case-folded tokens along one of two paths: pure ASCII is handled byte by byte,
 * anything else is repaired, folded by utf8proc and then split by Unicode category. Both paths
 * append to the caller's vector without clearing it. They must cut ASCII characters alike, since
 * one accented letter moves the whole value to the second path. characterCount stands apart and
 * counts the text as given, without folding.
 */
#include "builder/tokenizer.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace lodmatch {
namespace {

// Marks belong to tokens, so a combining sign that has no composed form does not cut its word in
// two.
bool isTokenCharacter(utf8proc_int32_t codePoint) {
    switch (utf8proc_category(codePoint)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            return true;
        default:
            return false;
    }
}

// Replaces every byte that does not start a valid UTF-8 sequence with U+FFFD.
std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t codePoint;
        const utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &codePoint);
        if (used < 0) {
            out += "\xEF\xBF\xBD";
            // Moving on by a single byte keeps a valid character that directly follows a bad one.
            ++bytes;
            --remaining;
            continue;
        }
        out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(used));
        bytes += used;
        remaining -= used;
    }
    return out;
}

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Fast path for ASCII text: letters and digits, lower-cased (what NFKC case folding gives).
void tokenizeAscii(std::string_view text, std::vector<std::string>& tokens) {
    std::string token;
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || (c >= '0' && c <= '9')) {
            // Among letters, c <= 'Z' picks out the capitals, which ASCII places before the small
            // letters: 'B' becomes 66 - 65 + 97 = 98, which is 'b'.
            token += letter && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        } else if (!token.empty()) {
            tokens.push_back(std::move(token));
            // A moved-from string has an unspecified value, so it is emptied before the next token
            // starts.
            token.clear();
        }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
}

}  // namespace

void tokenize(std::string_view text, std::vector<std::string>& tokens) {
    if (isAscii(text)) {
        tokenizeAscii(text, tokens);
        return;
    }
    const std::string valid = validUtf8(text);
    // Folding comes before splitting because it can change where tokens end: "½" becomes 1, a
    // fraction slash and 2, hence two tokens. utf8proc allocates the result with malloc, so free
    // has to release it.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> folded(
        utf8proc_NFKC_Casefold(reinterpret_cast<const utf8proc_uint8_t*>(valid.c_str())),
        &std::free);
    // When folding fails the text adds no tokens and no error is raised.
    if (!folded) return;
    const utf8proc_uint8_t* position = folded.get();
    std::string token;
    while (*position) {
        utf8proc_int32_t codePoint;
        // The length -1 tells utf8proc that the text ends at its zero byte.
        const utf8proc_ssize_t used = utf8proc_iterate(position, -1, &codePoint);
        if (used <= 0) break;
        if (isTokenCharacter(codePoint)) {
            token.append(reinterpret_cast<const char*>(position), static_cast<std::size_t>(used));
        } else if (!token.empty()) {
            tokens.push_back(std::move(token));
            token.clear();
        }
        position += used;
    }
    if (!token.empty()) tokens.push_back(std::move(token));
}

std::size_t characterCount(std::string_view text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto remaining = static_cast<utf8proc_ssize_t>(text.size());
    std::size_t count = 0;
    while (remaining > 0) {
        utf8proc_int32_t codePoint;
        utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &codePoint);
        // A malformed byte still moves the loop on by one, so it ends: 'a', 0xFF, 'b' counts 3.
        if (used <= 0) used = 1;
        bytes += used;
        remaining -= used;
        ++count;
    }
    return count;
}

}  // namespace lodmatch
