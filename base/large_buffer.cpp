#include "base/large_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace lodmatch {
namespace {

constexpr std::size_t mappedThreshold = std::size_t{4} << 20;

}  // namespace

void* allocateLarge(std::size_t bytes) {
    if (bytes < mappedThreshold) {
        void* memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (!memory) throw std::bad_alloc();
        return memory;
    }
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    ::madvise(memory, bytes, MADV_HUGEPAGE);  // a hint: failure only costs speed
    return memory;
}

void releaseLarge(void* memory, std::size_t bytes) {
    if (!memory) return;
    if (bytes < mappedThreshold) {
        std::free(memory);
    } else {
        ::munmap(memory, bytes);
    }
}

}  // namespace lodmatch
