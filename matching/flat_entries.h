// Subjects' token values in flat arrays, for configurations whose every feature is a token-set
// measure (Jaccard, ModifiedBM25, JaccardBM25, the default configuration's measure): token ids
// resolved once, each value's distinct tokens sorted once and, on the target side, each
// token's BM25 term computed once at load, all in a few growing arrays instead of maps of
// vectors. The measures on them give the same floats as on SPOEntry, bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "repository/data_source.h"

namespace lodmatch {

struct FlatValue {
    uint32_t tokens = 0;  // first token in FlatArena::tokens (and terms), in value order
    uint32_t tokenCount = 0;
    uint32_t set = 0;  // first id in FlatArena::sets: the distinct tokens, ascending
    uint32_t setCount = 0;
};

// One predicate the configuration reads, of one subject.
struct FlatSlot {
    uint32_t value = 0;  // first value in FlatArena::values
    uint32_t valueCount = 0;
    bool present = false;  // the subject has the predicate, as a token predicate
};

struct FlatArena {
    std::vector<int32_t> tokens;
    std::vector<float> terms;  // target side only: the BM25 term of tokens[i]
    std::vector<int32_t> sets;
    std::vector<FlatValue> values;
    std::vector<FlatSlot> slots;
    void clear();
};

struct FlatEntry {
    static constexpr uint32_t noArena = UINT32_MAX;
    uint32_t arena = noArena;  // noArena: a subject without a record, no slot present
    uint32_t slots = 0;        // first of the layout's slots in the arena
    int32_t weightFigure = 0;
};

// Which predicates of a side the configuration reads (slot i holds predicates[i]), and whether
// BM25 terms are needed (the target side).
struct FlatLayout {
    std::vector<int32_t> predicates;
    bool withTerms = false;
    int32_t slotOf(int32_t predicate) const;
};

// Reads subject `id` of `repository` into `arena`, as getEntry would read it: the same record
// checks, the same token ids, the same term frequencies.
FlatEntry loadFlatEntry(const DataSource& repository, int32_t id, const FlatLayout& layout,
                        EntryReader& reader, FlatArena& arena, uint32_t arenaIndex);

// Flat entries by subject id, loaded on several threads, each into its own arena.
class FlatEntryTable {
  public:
    FlatEntryTable(const FlatLayout& layout, std::size_t threads);

    // Covers the ids [first, first + count) and drops every entry held.
    void cover(int32_t first, int32_t count);
    void request(int32_t id) {
        const int64_t slot = static_cast<int64_t>(id) - first_;
        if (slot < 0 || slot >= size_ || held_[static_cast<std::size_t>(slot)]) return;
        held_[static_cast<std::size_t>(slot)] = 1;
        requested_.push_back(id);
    }
    void loadRequested(const DataSource& repository);

    const FlatEntry& operator[](int32_t id) const {
        const int64_t slot = static_cast<int64_t>(id) - first_;
        if (slot < 0 || slot >= size_) return empty_;
        return entries_[static_cast<std::size_t>(slot)];
    }
    // Slot `s` of `entry`; an absent slot for an entry without a record.
    const FlatSlot& slot(const FlatEntry& entry, std::size_t s) const {
        if (entry.arena == FlatEntry::noArena) return absent_;
        return arenas_[entry.arena].slots[entry.slots + s];
    }
    const FlatArena& arena(const FlatEntry& entry) const { return arenas_[entry.arena]; }

  private:
    FlatLayout layout_;
    int32_t first_ = 0;
    int64_t size_ = 0;
    std::vector<FlatEntry> entries_;
    std::vector<uint8_t> held_;
    std::vector<int32_t> requested_;
    std::vector<FlatArena> arenas_;  // one per loading thread
    std::vector<EntryReader> readers_;
    FlatEntry empty_;
    FlatSlot absent_;
};

}  // namespace lodmatch
