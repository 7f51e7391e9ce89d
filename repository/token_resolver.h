// Where the ids of a subject record's tokens come from: the subject's "tid" record, one idf
// position per token in the order the record holds them (value tokens, then the term-frequency
// list), or else the token dictionary, by text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/binary_io.h"
#include "repository/token_dictionary.h"

namespace lodmatch {

// Token text -> token id.
using TokenLookup = int32_t (*)(std::string_view text);

class TokenResolver {
  public:
    // Looks every text up with `byText`.
    explicit TokenResolver(TokenLookup byText) : byText_(byText) {}
    // Reads from `tidRecord` when it is subject `id`'s and whole, with `tokens` naming each
    // idf position's dictionary id and text hash; else looks texts up with `byText`.
    TokenResolver(const RepositoryTokens* tokens, const ByteBuffer& tidRecord, int32_t id,
                  TokenLookup byText)
        : byText_(byText) {
        if (tokens == nullptr || tidRecord.size() < 8) return;
        const auto* bytes = reinterpret_cast<const unsigned char*>(tidRecord.data());
        if (static_cast<int32_t>(loadU32(bytes)) != id) return;
        const uint32_t count = loadU32(bytes + 4);
        if (count > (tidRecord.size() - 8) / 4) return;
        tokens_ = tokens;
        ids_ = bytes + 8;
        count_ = count;
        // Each id's figures lie anywhere in the token tables: all of them are asked for at
        // once, so that the lookups of next() overlap their cache misses instead of waiting on
        // each in turn.
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t position = loadU32(ids_ + 4 * k);
            if (position < tokens->ids.size()) {
                __builtin_prefetch(&tokens->hashes[position]);
                __builtin_prefetch(&tokens->ids[position]);
            }
        }
    }

    bool fromRecord() const { return ids_ != nullptr; }
    // True when the record's ids covered exactly its tokens, each naming its own text.
    bool sound() const { return next_ == count_ && !outside_; }

    // Passes over the next token's id without reading it: a token whose id nobody uses.
    void skip() {
        if (fromRecord() && next_ <= count_) ++next_;
    }

    // Passes over every id left: tokens nobody reads.
    void skipRest() {
        if (fromRecord() && next_ < count_) next_ = count_;
    }

    // The id of the next token, whose text is `text`; 0 where the record's ids run out or
    // name another text (sound() is false from then on, and the caller reads by text).
    int32_t next(std::string_view text) {
        if (!fromRecord()) return byText_(text);
        if (next_ == count_) {
            ++next_;  // one past: sound() is false from here
            return 0;
        }
        if (next_ > count_) return 0;
        const uint32_t position = loadU32(ids_ + 4 * next_++);
        if (position >= tokens_->ids.size() || tokens_->hashes[position] != tokenTextHash(text)) {
            outside_ = true;
            return 0;
        }
        return std::max(tokens_->ids[position], 0);
    }

  private:
    static uint32_t loadU32(const unsigned char* at) {
        return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
               static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
    }

    TokenLookup byText_;
    const RepositoryTokens* tokens_ = nullptr;
    const unsigned char* ids_ = nullptr;
    uint32_t count_ = 0;
    uint32_t next_ = 0;
    bool outside_ = false;
};

}  // namespace lodmatch
