// Memory for large arrays (blocking keys, sort scratch space, records read at random).
//
// Allocations of 2 MB or more are mapped directly, start on a 2 MB boundary and are marked for
// transparent huge pages. That cuts the page faults of touching them by a factor of 512 on
// machines that fault expensively, and the address-cache misses of reading them at random.
// Smaller ones go to the ordinary heap.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace lodmatch {

// Returns uninitialised memory of `bytes` bytes; throws std::bad_alloc on failure.
void* allocateLarge(std::size_t bytes);
void releaseLarge(void* memory, std::size_t bytes);

template <typename T>
struct LargeBufferAllocator {
    using value_type = T;
    LargeBufferAllocator() = default;
    template <typename U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) {}

    T* allocate(std::size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { releaseLarge(p, n * sizeof(T)); }

    // Elements are left uninitialised by resize(), like a plain new T[n].
    template <typename U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const LargeBufferAllocator&, const LargeBufferAllocator&) {
        return true;
    }
};

// A vector whose large buffers are mapped as above and whose resize() does not zero-fill.
template <typename T>
using LargeVector = std::vector<T, LargeBufferAllocator<T>>;

}  // namespace lodmatch
