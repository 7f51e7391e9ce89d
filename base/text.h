// Small helpers on texts that readers of tables, links and values share.
#pragma once

#include <cctype>
#include <string_view>

namespace lodmatch {

// `text` without the blanks (spaces, tabs, line ends) at either end.
inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// ASCII letters in lower case, every other byte as it is: what std::tolower does in the "C"
// locale this program runs in, without a call per byte.
inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool asciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace lodmatch
