#include "matching/entry_table.h"

#include <algorithm>

#include "base/worker_threads.h"

namespace lodmatch {
namespace {

// Below this many entries a thread costs more to start than it saves.
constexpr std::size_t entriesPerLoadingThread = 64;

}  // namespace

void EntryTable::cover(int32_t first, int32_t count) {
    for (int32_t id : loaded_) {
        entries_[static_cast<std::size_t>(id - first_)] = SPOEntry{};
        held_[static_cast<std::size_t>(id - first_)] = 0;
    }
    for (int32_t id : requested_) held_[static_cast<std::size_t>(id - first_)] = 0;
    loaded_.clear();
    requested_.clear();
    first_ = first;
    size_ = std::max(count, 0);
    if (entries_.size() < static_cast<std::size_t>(size_)) {
        entries_.resize(static_cast<std::size_t>(size_));
        held_.resize(static_cast<std::size_t>(size_), 0);
    }
}

void EntryTable::loadRequested(const DataSource& repository, std::vector<EntryReader>& readers) {
    // In id order the records lie in file order: each thread reads its share through its
    // read-ahead window instead of one read call per record (and per token id record).
    if (!std::is_sorted(requested_.begin(), requested_.end()))
        std::sort(requested_.begin(), requested_.end());
    const std::size_t count = requested_.size();
    const auto threads = static_cast<int32_t>(
        std::clamp<std::size_t>(count / entriesPerLoadingThread, 1, readers.size()));
    runOnThreads(threads, [&](int32_t thread) {
        const std::size_t begin = count * static_cast<std::size_t>(thread) / threads;
        const std::size_t end = count * static_cast<std::size_t>(thread + 1) / threads;
        EntryReader& reader = readers[static_cast<std::size_t>(thread)];
        for (std::size_t i = begin; i < end; ++i) {
            const int32_t id = requested_[i];
            entries_[static_cast<std::size_t>(id - first_)] = repository.getEntry(id, reader);
        }
    });
    loaded_.insert(loaded_.end(), requested_.begin(), requested_.end());
    requested_.clear();
}

}  // namespace lodmatch
