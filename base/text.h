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

}  // namespace lodmatch
