/*
 * Copies texts into large shared blocks and identifies each by its position in texts_, through
 * which the lookup set hashes and compares the ids it holds.
 */
#include "builder/interned_texts.h"

#include <cstring>

namespace lodmatch {
namespace {

constexpr std::size_t blockBytes = std::size_t{1} << 22;

}  // namespace

std::string_view InternedTexts::store(std::string_view text) {
    if (text.empty()) return {};
    // A text is never split across blocks. When it does not fit, the rest of the current block is
    // left unused, and a text longer than blockBytes gets a block of its own size.
    if (blocks_.empty() || blockUsed_ + text.size() > blockSize_) {
        blockSize_ = std::max(blockBytes, text.size());
        blocks_.push_back(makeSpillBlock<char>(blockSize_));
        blockUsed_ = 0;
    }
    char* place = blocks_.back().get() + blockUsed_;
    std::memcpy(place, text.data(), text.size());
    blockUsed_ += text.size();
    return {place, text.size()};
}

std::pair<int32_t, bool> InternedTexts::insert(std::string_view text) {
    bool added = false;
    const auto found = ids_.lazy_emplace(text, [&](const auto& construct) {
        added = true;
        // Must be read before push_back: the size is the index the new text will take.
        const auto id = static_cast<int32_t>(texts_->size());
        texts_->push_back(store(text));
        construct(id);
    });
    return {*found, added};
}

int32_t InternedTexts::addUnindexed(std::string_view text) {
    const auto id = static_cast<int32_t>(texts_->size());
    texts_->push_back(store(text));
    return id;
}

int32_t InternedTexts::find(std::string_view text) const {
    auto found = ids_.find(text);
    return found == ids_.end() ? -1 : *found;
}

}  // namespace lodmatch
