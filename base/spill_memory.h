// Large blocks of memory that live in a temporary file instead of the process's own memory, so
// that a build of any size stays within memory=.
//
// While a SpillScope is open, every large block (see spillAllocate) that is asked for once the
// process holds a quarter of its budget is a shared mapping of a region of one unlinked
// temporary file. A watcher thread reads the process's resident set every few milliseconds and,
// above three quarters of the budget, unmaps pages of such blocks from the process until it
// holds about half: the data stays in the file (and the kernel's page cache), and the next
// access maps the page back.
// Algorithms keep working on plain pointers and arrays; only where their memory lies changes.
//
// The file is unlinked as soon as it is created, so it is gone when the process ends, whether
// the build succeeds, fails or is killed.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace lodmatch {

// What a spill scope did, for the run's report and for tests.
struct SpillCounters {
    int64_t blocksSpilled = 0;  // blocks placed in the temporary file
    int64_t bytesSpilled = 0;   // their bytes, summed over the run
    int64_t trims = 0;          // times the watcher gave the file's pages back
};

// Opens the spill file in `directory` and starts the watcher; closes both when it ends. One
// scope at a time per process; blocks allocated inside stay valid after it ends until freed.
class SpillScope {
  public:
    SpillScope(const std::string& directory, int64_t budgetBytes);
    ~SpillScope();
    SpillScope(const SpillScope&) = delete;
    SpillScope& operator=(const SpillScope&) = delete;

    SpillCounters counters() const;
};

// A block of at least `bytes`; from the spill file when a scope is open, the block is large and
// the process already holds a quarter of its budget, else from the heap. Fails (exit 1) when the
// file cannot grow (a full disk is reported here, not as a crash on first touch).
void* spillAllocate(std::size_t bytes);
// Frees a block of spillAllocate(bytes).
void spillFree(void* block, std::size_t bytes) noexcept;

// An allocator for containers whose contents may spill.
template <typename T>
struct SpillAllocator {
    using value_type = T;
    SpillAllocator() = default;
    template <typename U>
    SpillAllocator(const SpillAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(spillAllocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { spillFree(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const SpillAllocator<U>&) const {
        return true;
    }
};

template <typename T>
using SpillVector = std::vector<T, SpillAllocator<T>>;

// An array of `count` uninitialised T that may spill (for trivially copyable T).
template <typename T>
struct SpillBlockDeleter {
    std::size_t count = 0;
    void operator()(T* block) const noexcept { spillFree(block, count * sizeof(T)); }
};
template <typename T>
using SpillBlock = std::unique_ptr<T[], SpillBlockDeleter<T>>;

template <typename T>
SpillBlock<T> makeSpillBlock(std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    return SpillBlock<T>(static_cast<T*>(spillAllocate(count * sizeof(T))),
                         SpillBlockDeleter<T>{count});
}

template <typename Key, typename Value>
using SpillHashMap =
    absl::flat_hash_map<Key, Value, absl::container_internal::hash_default_hash<Key>,
                        absl::container_internal::hash_default_eq<Key>,
                        SpillAllocator<std::pair<const Key, Value>>>;

}  // namespace lodmatch
