// Keys made from texts, shared by blocking and the shared-code comparison.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/large_buffer.h"
#include "repository/spo_entry.h"

namespace lodmatch {

// FNV-1a: stable across runs and platforms, so candidates never depend on a seed. Hashing
// goes on byte by byte, so a text's hash continued over another is the two texts' hash.
inline uint64_t continueHash(uint64_t hash, std::string_view text) {
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}
inline uint64_t textHash(std::string_view text) {
    return continueHash(1469598103934665603ull, text);
}

inline bool holdsDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Per token id, what the keys of its occurrences need: its text's hash and length, and whether
// it holds a digit, worked out once for every id, so that a token held by a million subjects is
// hashed once and not at each of them.
class TokenKeyTable {
  public:
    explicit TokenKeyTable(const std::vector<std::string>& texts, int32_t threads = 1);

    // The token texts by id, as the table was made from.
    const std::vector<std::string>& texts() const { return *texts_; }

    // Length of the id's text; 0 for an id without one.
    std::size_t length(int32_t id) const { return known(id) ? at(id).length : 0; }
    bool holdsDigit(int32_t id) const { return known(id) && at(id).digit != 0; }
    // A code (a part number, an identifier, an address's local part) is a text of four
    // characters or more that holds a digit.
    bool isCode(int32_t id) const { return length(id) >= 4 && holdsDigit(id); }
    // textHash of the id's text. REQUIRES: length(id) > 0.
    uint64_t hash(int32_t id) const { return at(id).hash; }
    // Starts fetching what the id's key needs.
    void prefetch(int32_t id) const {
        if (known(id)) __builtin_prefetch(&at(id));
    }
    // textHash of the two texts written together, without joining them.
    // REQUIRES: both lengths > 0.
    uint64_t joinedHash(int32_t first, int32_t second) const {
        return continueHash(hash(first), (*texts_)[static_cast<std::size_t>(second)]);
    }

  private:
    // All a token's key needs in one place: ids come in no order, and each costs one miss.
    struct TokenKey {
        uint64_t hash;
        uint32_t length;
        uint32_t digit;
    };

    bool known(int32_t id) const { return id >= 0 && static_cast<std::size_t>(id) < keys_.size(); }
    const TokenKey& at(int32_t id) const { return keys_[static_cast<std::size_t>(id)]; }

    const std::vector<std::string>* texts_;
    LargeVector<TokenKey> keys_;  // huge pages: read at random, it misses the address cache less
};

// Calls visit(token, next) for every token id of the values of `predicates` that has a text,
// in order, with `next` the id of the token after it in the same value when that has a text
// (-1 otherwise), so codes written in two pieces ("KDL-37XBR6") can be keyed whole; and
// endValue(tokens) after each value's tokens, with how many of them have a text.
template <typename Visit, typename EndValue>
void visitValueTokens(const SPOEntry& entry, std::span<const int32_t> predicates,
                      const TokenKeyTable& table, Visit visit, EndValue endValue) {
    // The table is far larger than the caches and ids come in no order: every token's entry is
    // fetched before the first is read.
    for (int32_t predicate : predicates) {
        auto values = entry.tokenLists.find(predicate);
        if (values == entry.tokenLists.end()) continue;
        for (const std::vector<int32_t>& tokens : values->second) {
            for (int32_t token : tokens) table.prefetch(token);
        }
    }
    for (int32_t predicate : predicates) {
        auto values = entry.tokenLists.find(predicate);
        if (values == entry.tokenLists.end()) continue;
        for (const std::vector<int32_t>& tokens : values->second) {
            std::size_t visited = 0;
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                if (table.length(tokens[i]) == 0) continue;
                const int32_t next =
                    i + 1 < tokens.size() && table.length(tokens[i + 1]) > 0 ? tokens[i + 1] : -1;
                visit(tokens[i], next);
                ++visited;
            }
            endValue(visited);
        }
    }
}

// visitValueTokens without the ends of values.
template <typename Visit>
void visitTokens(const SPOEntry& entry, std::span<const int32_t> predicates,
                 const TokenKeyTable& table, Visit visit) {
    visitValueTokens(entry, predicates, table, visit, [](std::size_t) {});
}

}  // namespace lodmatch
