// A temporary array that lives on the stack when it is small and on the heap otherwise, so the
// similarity kernels allocate nothing for ordinary short values.
#pragma once

#include <cstddef>
#include <memory>

namespace lodmatch {

template <typename T, std::size_t LocalCapacity>
class ScratchArray {
  public:
    // Elements are left uninitialised.
    explicit ScratchArray(std::size_t size) : size_(size) {
        if (size > LocalCapacity) {
            heap_ = std::make_unique_for_overwrite<T[]>(size);
            data_ = heap_.get();
        }
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

  private:
    T local_[LocalCapacity];
    std::unique_ptr<T[]> heap_;
    T* data_ = local_;
    std::size_t size_;
};

}  // namespace lodmatch
