// The entries of the subjects a batch of pairs needs, by subject id, loaded on several
// threads at once. Scoring reads them by index: no hashing per pair.
#pragma once

#include <cstdint>
#include <vector>

#include "repository/data_source.h"
#include "repository/spo_entry.h"

namespace lodmatch {

class EntryTable {
  public:
    // Covers the ids [first, first + count) and drops every entry held. The table keeps its
    // largest size, so covering batch after batch allocates once.
    void cover(int32_t first, int32_t count);

    // Marks the entry of `id` to be loaded by the next loadRequested, unless it is held or
    // marked already. An id outside the covered range has no record: it stays empty.
    void request(int32_t id) {
        const int64_t slot = static_cast<int64_t>(id) - first_;
        if (slot < 0 || slot >= size_ || held_[static_cast<std::size_t>(slot)]) return;
        held_[static_cast<std::size_t>(slot)] = 1;
        requested_.push_back(id);
    }

    // Loads the requested entries from `repository`, on up to readers.size() threads, each
    // with its own reader.
    void loadRequested(const DataSource& repository, std::vector<EntryReader>& readers);

    // The entry of `id`: empty when it has no record. REQUIRES: requested and loaded.
    const SPOEntry& operator[](int32_t id) const {
        const int64_t slot = static_cast<int64_t>(id) - first_;
        if (slot < 0 || slot >= size_) return empty_;
        return entries_[static_cast<std::size_t>(slot)];
    }

  private:
    int32_t first_ = 0;
    int64_t size_ = 0;  // of the covered range; entries_ may be longer
    std::vector<SPOEntry> entries_;
    std::vector<uint8_t> held_;       // 1: loaded or requested
    std::vector<int32_t> requested_;  // ids to load next
    std::vector<int32_t> loaded_;     // ids held, to drop them when the range changes
    SPOEntry empty_;
};

}  // namespace lodmatch
