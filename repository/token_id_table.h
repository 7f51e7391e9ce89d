// Token text -> id, compactly: the texts lie end to end in one string and the hash set holds
// just entry numbers, so a table of millions of tokens costs about a third of a map of
// std::string keys, and filling it allocates a few large blocks instead of a node per token.
#pragma once

#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_hash.h"

namespace lodmatch {

class TokenIdTable {
  public:
    TokenIdTable() : entries_(0, EntryHash{this}, EntryEqual{this}) {}
    TokenIdTable(const TokenIdTable&) = delete;  // the set's functors point at this table
    TokenIdTable& operator=(const TokenIdTable&) = delete;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void reserve(std::size_t count);
    // Forgets every token and releases the memory.
    void clear();

    // The id of `text`, or -1.
    int32_t find(std::string_view text) const {
        auto found = entries_.find(text);
        return found == entries_.end() ? -1 : ids_[*found];
    }
    // Starts fetching what a later lookup of `text` reads first.
    void prefetch(std::string_view text) const { entries_.prefetch(text); }
    // Enters `text` with `id` unless it is there; returns its id and whether it was entered.
    std::pair<int32_t, bool> tryEmplace(std::string_view text, int32_t id);
    // Enters `text` with `id`, or gives the entered text that id.
    void insertOrAssign(std::string_view text, int32_t id);

    // Calls visit(text, id) for every token, in the order they were entered.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (uint32_t entry = 0; entry < ids_.size(); ++entry) visit(text(entry), ids_[entry]);
    }

  private:
    std::string_view text(uint32_t entry) const {
        return std::string_view(texts_).substr(starts_[entry], starts_[entry + 1] - starts_[entry]);
    }

    // Entries hash and compare by their texts, so the set is searched with a text itself.
    struct EntryHash {
        using is_transparent = void;
        const TokenIdTable* table;
        std::size_t operator()(uint32_t entry) const { return (*this)(table->text(entry)); }
        std::size_t operator()(std::string_view text) const { return quickTextHash(text); }
    };
    struct EntryEqual {
        using is_transparent = void;
        const TokenIdTable* table;
        std::string_view view(uint32_t entry) const { return table->text(entry); }
        std::string_view view(std::string_view text) const { return text; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return view(a) == view(b);
        }
    };

    std::string texts_;
    std::vector<uint64_t> starts_{0};  // entry i's text is texts_[starts_[i], starts_[i + 1])
    std::vector<int32_t> ids_;
    absl::flat_hash_set<uint32_t, EntryHash, EntryEqual> entries_;
};

}  // namespace lodmatch
