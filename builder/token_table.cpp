/*
 * Interns tokens and keeps each term's token ids in one shared array, so a term's text is
 * tokenized once however often it comes up. Cutting a term adds counters for its new tokens,
 * countInItem raises them item by item, and rarityRanks sorts by the totals, so its ranks hold
 * only for the counts made so far.
 */
#include "builder/token_table.h"

#include <algorithm>
#include <numeric>

#include "base/failure.h"
#include "builder/tokenizer.h"

namespace lodmatch {

TokenTable::TokenTable(std::size_t termCount)
    : termStart_(termCount, notCut), termTokens_(termCount, 0) {}

std::span<const int32_t> TokenTable::tokensOf(std::size_t term, std::string_view text) {
    const std::size_t at = term;
    if (termStart_[at] == notCut) {
        scratch_.clear();
        tokenize(text, scratch_);
        // Keeps each start below notCut, so a cut term is never taken for an uncut one, even when
        // its text has no tokens.
        if (tokenIds_.size() + scratch_.size() >= notCut) {
            failData("", text.substr(0, 64), "more than 4 billion tokens in the values");
        }
        termStart_[at] = static_cast<uint32_t>(tokenIds_.size());
        termTokens_[at] = static_cast<int32_t>(scratch_.size());
        for (const std::string& token : scratch_) {
            const auto [id, added] = texts_.insert(token);
            if (added) {
                documentFrequency_.push_back(0);
                lastItem_.push_back(-1);
            }
            tokenIds_.push_back(id);
        }
    }
    return {tokenIds_.data() + termStart_[at], static_cast<std::size_t>(termTokens_[at])};
}

void TokenTable::countInItem(int32_t token, int32_t item) {
    int32_t& last = lastItem_[static_cast<std::size_t>(token)];
    // Items 3, 3, 5 count 2; out of order, 3, 5, 3 would count 3.
    if (last == item) return;
    last = item;
    ++documentFrequency_[static_cast<std::size_t>(token)];
}

SpillVector<int32_t> TokenTable::rarityRanks() const {
    SpillVector<int32_t> order(size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const uint32_t fa = documentFrequency(a);
        const uint32_t fb = documentFrequency(b);
        if (fa != fb) return fa < fb;
        return text(a) < text(b);
    });
    // Inverts the order: frequencies 3, 1, 2 give order 1, 2, 0 and ranks 2, 0, 1.
    SpillVector<int32_t> rank(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        rank[static_cast<std::size_t>(order[i])] = static_cast<int32_t>(i);
    return rank;
}

}  // namespace lodmatch
