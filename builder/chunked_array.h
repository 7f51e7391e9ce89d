// An append-only array kept in fixed-size chunks. Growing it never moves what it holds: a
// vector that doubles copies everything it has and touches twice the memory, which for the
// builder's arrays of millions of entries costs more than filling them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/spill_memory.h"

namespace lodmatch {

template <typename T, std::size_t chunkBits = 16>
class ChunkedArray {
  public:
    static constexpr std::size_t chunkSize = std::size_t{1} << chunkBits;

    void push_back(const T& value) {
        if (size_ == chunks_.size() * chunkSize) {
            chunks_.push_back(makeSpillBlock<T>(chunkSize));
        }
        chunks_[size_ >> chunkBits][size_ & (chunkSize - 1)] = value;
        ++size_;
    }
    const T& operator[](std::size_t i) const {
        return chunks_[i >> chunkBits][i & (chunkSize - 1)];
    }
    std::size_t size() const { return size_; }

    // Calls f(entry) for every entry in order.
    template <typename F>
    void forEach(F&& f) const {
        for (std::size_t i = 0; i < size_; ++i) f((*this)[i]);
    }

    void clear() {
        chunks_.clear();
        chunks_.shrink_to_fit();
        size_ = 0;
    }

  private:
    std::vector<SpillBlock<T>> chunks_;
    std::size_t size_ = 0;
};

}  // namespace lodmatch
