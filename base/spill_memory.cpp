#include "base/spill_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "base/failure.h"
#include "base/memory_size.h"

namespace lodmatch {
namespace {

constexpr std::size_t pageBytes = 4096;
// The largest size below which a block never spills: small blocks are many and cheap, and a
// page-aligned mapping each would waste memory and mappings.
constexpr std::size_t largestHeapOnlyBytes = std::size_t{256} << 10;
constexpr auto watchInterval = std::chrono::milliseconds(5);

struct Region {
    std::size_t bytes;
    off_t offset;
};

struct SpillState {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread watcher;
    bool open = false;
    bool stopping = false;
    int fd = -1;
    std::string directory;
    off_t fileEnd = 0;
    std::map<uintptr_t, Region> regions;
    uintptr_t trimCursor = 0;  // the last region trimmed: trims go round the regions
    int64_t budget = 0;
    std::size_t threshold = 0;
    int64_t resident = 0;     // the watcher's last reading
    int64_t heapGranted = 0;  // large heap blocks granted since that reading
    SpillCounters counters;
};

SpillState& state() {
    static SpillState* const instance = new SpillState;  // outlives every static container
    return *instance;
}

// True while blocks may spill or spilled blocks are live: the fast path skips the lock.
std::atomic<bool> spillActive{false};

int openUnlinkedFile(const std::string& directory) {
    const std::string path = directory.empty() ? std::string(".") : directory;
    int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Some file systems have no O_TMPFILE: a named file, unlinked at once.
    std::string name = path + "/lodmatch-spill-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) failData("temp", path, systemReason("cannot create a spill file"));
    ::unlink(name.c_str());
    return fd;
}

// Reserves the region's disk blocks now, so that a full disk fails here with a message rather
// than as a bus error when a page is first written.
void growFile(SpillState& s, off_t offset, std::size_t bytes) {
    if (::fallocate(s.fd, 0, offset, static_cast<off_t>(bytes)) == 0) return;
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS) {
        failData("temp", s.directory, systemReason("cannot grow the spill file", error));
    }
    if (::ftruncate(s.fd, offset + static_cast<off_t>(bytes)) != 0) {
        failData("temp", s.directory, systemReason("cannot grow the spill file"));
    }
}

void closeFileWhenUnused(SpillState& s) {
    if (s.open || !s.regions.empty() || s.fd < 0) return;
    ::close(s.fd);
    s.fd = -1;
    s.fileEnd = 0;
    spillActive.store(false);
}

// Gives the pages of at least `bytes` bytes of regions back to the file, going on round the
// regions from where the last trim stopped: the process's resident set drops, the data stays
// in the file, and whatever is touched again is mapped back from the page cache. Going round
// spares the pages in use now from being dropped at every trim.
void trim(SpillState& s, int64_t bytes) {
    auto at = s.regions.upper_bound(s.trimCursor);
    int64_t dropped = 0;
    for (std::size_t visited = 0; visited < s.regions.size() && dropped < bytes; ++visited) {
        if (at == s.regions.end()) at = s.regions.begin();
        ::madvise(reinterpret_cast<void*>(at->first), at->second.bytes, MADV_DONTNEED);
        dropped += static_cast<int64_t>(at->second.bytes);
        s.trimCursor = at->first;
        ++at;
    }
    ++s.counters.trims;
}

void watch(SpillState& s) {
    std::unique_lock lock(s.mutex);
    while (!s.stopping) {
        s.wake.wait_for(lock, watchInterval);
        if (s.stopping) break;
        lock.unlock();
        const int64_t resident = residentBytes();
        lock.lock();
        s.resident = resident;
        s.heapGranted = 0;
        // Above three quarters of the budget, back down to a half: the gap spares trimming
        // at every reading.
        if (resident > s.budget - s.budget / 4 && !s.regions.empty()) {
            trim(s, resident - s.budget / 2);
        }
    }
}

}  // namespace

SpillScope::SpillScope(const std::string& directory, int64_t budgetBytes) {
    SpillState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.open) failData("", directory, "a spill scope is open already");
    if (s.fd < 0) {
        s.fd = openUnlinkedFile(directory);
        s.fileEnd = 0;
    }
    s.directory = directory;
    s.budget = std::max<int64_t>(budgetBytes, 1);
    s.threshold =
        std::clamp(static_cast<std::size_t>(s.budget / 256), pageBytes, largestHeapOnlyBytes);
    s.resident = residentBytes();
    s.heapGranted = 0;
    s.counters = {};
    s.open = true;
    s.stopping = false;
    spillActive.store(true);
    s.watcher = std::thread([&s] { watch(s); });
}

SpillScope::~SpillScope() {
    SpillState& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.wake.notify_all();
    s.watcher.join();
    std::lock_guard lock(s.mutex);
    s.open = false;
    closeFileWhenUnused(s);
}

SpillCounters SpillScope::counters() const {
    SpillState& s = state();
    std::lock_guard lock(s.mutex);
    return s.counters;
}

void* spillAllocate(std::size_t bytes) {
    if (bytes >= pageBytes && spillActive.load(std::memory_order_relaxed)) {
        SpillState& s = state();
        std::lock_guard lock(s.mutex);
        const auto size = static_cast<int64_t>(bytes);
        const bool spill =
            s.open && bytes >= s.threshold && s.resident + s.heapGranted + size > s.budget / 4;
        if (s.open && !spill) s.heapGranted += size;
        if (spill) {
            const std::size_t mapped = (bytes + pageBytes - 1) / pageBytes * pageBytes;
            growFile(s, s.fileEnd, mapped);
            void* block =
                ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, s.fd, s.fileEnd);
            if (block == MAP_FAILED) {
                failData("temp", s.directory, systemReason("cannot map the spill file"));
            }
            s.regions.emplace(reinterpret_cast<uintptr_t>(block), Region{mapped, s.fileEnd});
            s.fileEnd += static_cast<off_t>(mapped);
            ++s.counters.blocksSpilled;
            s.counters.bytesSpilled += static_cast<int64_t>(mapped);
            return block;
        }
    }
    return ::operator new(bytes);
}

void spillFree(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes >= pageBytes && spillActive.load(std::memory_order_relaxed)) {
        SpillState& s = state();
        std::lock_guard lock(s.mutex);
        const auto found = s.regions.find(reinterpret_cast<uintptr_t>(block));
        if (found != s.regions.end()) {
            const Region region = found->second;
            ::munmap(block, region.bytes);
            // Gives the disk blocks back; where holes are not supported they stay until the end.
            ::fallocate(s.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, region.offset,
                        static_cast<off_t>(region.bytes));
            s.regions.erase(found);
            closeFileWhenUnused(s);
            return;
        }
    }
    ::operator delete(block);
}

}  // namespace lodmatch
