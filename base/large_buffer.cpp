#include "base/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace lodmatch {
namespace {

// A transparent huge page covers 2 MB aligned to its size, so mapped buffers start on such a
// boundary: otherwise a 4 MB array read at random would get at most one huge page.
constexpr std::size_t hugePage = std::size_t{2} << 20;
constexpr std::size_t mappedThreshold = hugePage;
constexpr std::size_t smallPage = 4096;

std::size_t roundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

}  // namespace

void* allocateLarge(std::size_t bytes) {
    if (bytes < mappedThreshold) {
        void* memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (!memory) throw std::bad_alloc();
        return memory;
    }
    // Mapped a huge page longer than asked, then trimmed at both ends to an aligned start.
    const std::size_t kept = roundUp(bytes, smallPage);
    const std::size_t length = kept + hugePage;
    void* mapped =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t head = roundUp(address, hugePage) - address;
    if (head > 0) ::munmap(start, head);
    if (length - head - kept > 0) ::munmap(start + head + kept, length - head - kept);
    ::madvise(start + head, kept, MADV_HUGEPAGE);  // a hint: failure only costs speed
    return start + head;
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
