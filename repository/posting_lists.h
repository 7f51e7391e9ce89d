// The posting lists of one predicate: token id -> the subjects holding it, in file order. The
// lists lie end to end in one array, so a predicate of millions of tokens costs two arrays and
// a table of ids instead of a vector (and an allocation) per token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "base/hash_map.h"
#include "base/large_buffer.h"

namespace lodmatch {

class PostingLists {
  public:
    void reserve(std::size_t tokens, std::size_t subjects) {
        listOfToken_.reserve(tokens);
        start_.reserve(tokens + 1);
        subjects_.reserve(subjects);
    }

    // Appends the list of `token`, `count` little-endian i32 subject ids at `bytes`, copied
    // whole; a token given again keeps its last list.
    void add(int32_t token, const std::byte* bytes, std::size_t count) {
        listOfToken_.insert_or_assign(token, static_cast<uint32_t>(start_.size() - 1));
        const std::size_t held = subjects_.size();
        subjects_.resize(held + count);
        if (count > 0) std::memcpy(subjects_.data() + held, bytes, count * sizeof(int32_t));
        start_.push_back(static_cast<int64_t>(subjects_.size()));
    }

    // The subjects holding `token`; empty when it has no list.
    std::span<const int32_t> find(int32_t token) const {
        auto found = listOfToken_.find(token);
        if (found == listOfToken_.end()) return {};
        const auto list = static_cast<std::size_t>(found->second);
        return {subjects_.data() + start_[list],
                static_cast<std::size_t>(start_[list + 1] - start_[list])};
    }
    bool contains(int32_t token) const { return listOfToken_.contains(token); }
    // Starts fetching what find(token) reads first.
    void prefetch(int32_t token) const { listOfToken_.prefetch(token); }
    // Number of tokens with a list.
    std::size_t size() const { return listOfToken_.size(); }
    bool empty() const { return listOfToken_.empty(); }

  private:
    HashMap<int32_t, uint32_t> listOfToken_;
    // Mapped in huge pages when large: the lists of a predicate run to hundreds of megabytes,
    // and a fault a 4 KB page cost blocking a tenth of its time.
    LargeVector<int64_t> start_{0};  // list i: subjects_[start_[i], start_[i + 1])
    LargeVector<int32_t> subjects_;
};

}  // namespace lodmatch
