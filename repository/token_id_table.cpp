/*
 * Fills and empties the table, whose entry numbers index ids_ and starts_ alike. Entries are only
 * appended until clear(), so a number in the set stays valid.
 */
#include "repository/token_id_table.h"

namespace lodmatch {

void TokenIdTable::reserve(std::size_t count) {
    entries_.reserve(count);
    ids_.reserve(count);
    starts_.reserve(count + 1);
}

void TokenIdTable::clear() {
    entries_ = decltype(entries_)(0, EntryHash{this}, EntryEqual{this});
    std::string().swap(texts_);
    std::vector<uint64_t>{0}.swap(starts_);
    std::vector<int32_t>().swap(ids_);
}

std::pair<int32_t, bool> TokenIdTable::tryEmplace(std::string_view text, int32_t id) {
    auto found = entries_.find(text);
    if (found != entries_.end()) return {ids_[*found], false};
    const auto entry = static_cast<uint32_t>(ids_.size());
    texts_.append(text);
    starts_.push_back(texts_.size());
    ids_.push_back(id);
    // The set hashes an entry through its stored text, so text and end offset must be in place
    // first. Entering "ab" then "cde" makes starts_ 0, 2, 5.
    entries_.insert(entry);
    return {id, true};
}

void TokenIdTable::insertOrAssign(std::string_view text, int32_t id) {
    auto found = entries_.find(text);
    if (found != entries_.end()) {
        ids_[*found] = id;
        return;
    }
    tryEmplace(text, id);
}

}  // namespace lodmatch
