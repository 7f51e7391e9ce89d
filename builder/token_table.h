// The tokens of the text values of a build: each token interned once, with its document
// frequency, and each value term's tokens cut once and kept as token ids.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/spill_memory.h"
#include "builder/interned_texts.h"

namespace lodmatch {

class TokenTable {
  public:
    // `termCount`: how many terms there are; a term's dense index (below 'termCount') keys
    // the per-term cache.
    explicit TokenTable(std::size_t termCount);

    // The token ids of the term with dense index `term` and text `text`, in order, repeats
    // kept.
    std::span<const int32_t> tokensOf(std::size_t term, std::string_view text);

    // Counts `token` once for `item`; items must come in increasing order.
    void countInItem(int32_t token, int32_t item);

    std::size_t size() const { return texts_.size(); }
    std::string_view text(int32_t token) const { return texts_.text(token); }
    uint32_t documentFrequency(int32_t token) const {
        return documentFrequency_[static_cast<std::size_t>(token)];
    }

    // Every token's rank by rarity: lowest document frequency first, ties by text.
    SpillVector<int32_t> rarityRanks() const;

  private:
    static constexpr uint32_t notCut = UINT32_MAX;

    InternedTexts texts_;
    SpillVector<uint32_t> documentFrequency_;
    SpillVector<int32_t> lastItem_;    // the last item counted in documentFrequency_
    SpillVector<uint32_t> termStart_;  // per term: start in tokenIds_, notCut until cut
    SpillVector<int32_t> termTokens_;  // per term: number of tokens
    SpillVector<int32_t> tokenIds_;
    std::vector<std::string> scratch_;
};

}  // namespace lodmatch
