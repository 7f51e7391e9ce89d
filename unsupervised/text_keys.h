// Keys made from texts, shared by blocking and the shared-code comparison.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "repository/spo_entry.h"

namespace lodmatch {

// FNV-1a: stable across runs and platforms, so candidates never depend on a seed.
inline uint64_t textHash(std::string_view text) {
    uint64_t hash = 1469598103934665603ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

inline bool holdsDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Calls visit(token, joined) for every token of the values of `predicates`, in order, with
// `joined` the token written together with the next one (empty for a value's last token), so
// codes written in two pieces ("KDL-37XBR6") can be keyed whole.
template <typename Visit>
void visitTokens(const SPOEntry& entry, std::span<const int32_t> predicates,
                 const std::vector<std::string>& tokenTexts, Visit visit) {
    auto text = [&](int32_t id) -> std::string_view {
        return id >= 0 && static_cast<std::size_t>(id) < tokenTexts.size()
                   ? std::string_view(tokenTexts[static_cast<std::size_t>(id)])
                   : std::string_view();
    };
    std::string joined;
    for (int32_t predicate : predicates) {
        auto values = entry.tokenLists.find(predicate);
        if (values == entry.tokenLists.end()) continue;
        for (const std::vector<int32_t>& tokens : values->second) {
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                const std::string_view token = text(tokens[i]);
                if (token.empty()) continue;
                const std::string_view next =
                    i + 1 < tokens.size() ? text(tokens[i + 1]) : std::string_view();
                joined.clear();
                if (!next.empty()) {
                    joined.assign(token);
                    joined += next;
                }
                visit(token, std::string_view(joined));
            }
        }
    }
}

}  // namespace lodmatch
