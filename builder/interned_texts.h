// A set of distinct texts, each with a dense id in order of first insertion. The texts live in
// large shared blocks and the lookup table holds only ids, so a text costs its bytes plus about
// 24 bytes, instead of a string object, a heap block and a table entry of its own.
#pragma once

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/spill_memory.h"
#include "builder/chunked_array.h"

namespace lodmatch {

// Abseil's own string hash (faster than std::hash, which it would use for std::string_view).
inline std::size_t textHash(std::string_view text) {
    return absl::Hash<absl::string_view>{}(absl::string_view(text.data(), text.size()));
}

class InternedTexts {
  public:
    InternedTexts() : ids_(0, IdHash{texts_.get()}, IdEqual{texts_.get()}) {}
    InternedTexts(InternedTexts&&) = default;
    InternedTexts& operator=(InternedTexts&&) = default;

    // The id of `text`, added when new; `second` is true when it was added.
    std::pair<int32_t, bool> insert(std::string_view text);
    // Stores `text` under a new id that lookups never find (for texts that need no sharing).
    int32_t addUnindexed(std::string_view text);
    // The id of `text`, or -1.
    int32_t find(std::string_view text) const;

    // Frees the lookup table; text() still works, insert() and find() must not be called.
    void dropLookup() { ids_ = decltype(ids_)(0, IdHash{texts_.get()}, IdEqual{texts_.get()}); }

    std::string_view text(int32_t id) const { return (*texts_)[static_cast<std::size_t>(id)]; }
    std::size_t size() const { return texts_->size(); }

  private:
    struct IdHash {
        using is_transparent = void;
        const ChunkedArray<std::string_view>* texts;
        std::size_t operator()(std::string_view text) const { return textHash(text); }
        std::size_t operator()(int32_t id) const {
            return (*this)((*texts)[static_cast<std::size_t>(id)]);
        }
    };
    struct IdEqual {
        using is_transparent = void;
        const ChunkedArray<std::string_view>* texts;
        std::string_view view(std::string_view text) const { return text; }
        std::string_view view(int32_t id) const { return (*texts)[static_cast<std::size_t>(id)]; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return view(a) == view(b);
        }
    };

    std::string_view store(std::string_view text);

    std::vector<SpillBlock<char>> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockSize_ = 0;
    // Behind a pointer so that the table's functors, which point at it, survive a move.
    std::unique_ptr<ChunkedArray<std::string_view>> texts_ =
        std::make_unique<ChunkedArray<std::string_view>>();
    absl::flat_hash_set<int32_t, IdHash, IdEqual, SpillAllocator<int32_t>> ids_;
};

}  // namespace lodmatch
