// Subjects' token values in flat arrays, for configurations whose every feature is a token-set
// measure (Jaccard, ModifiedBM25, JaccardBM25: the default configuration's measure): token ids
// resolved once, each value's distinct tokens sorted once and, on the target side, each
// token's BM25 term computed once at load. A subject's data lies in one run of words, so
// scoring a pair touches a few neighbouring cache lines per side instead of maps of vectors.
// The measures on them give the same floats as on SPOEntry, bit for bit.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/large_buffer.h"
#include "repository/data_source.h"

namespace lodmatch {

// Layout of one subject's words, offsets relative to its first word:
//   per slot of the layout:  present (0/1), value count, offset of its first value
//   per value:               offset of its tokens, token count, offset of its distinct tokens
//                            (ascending), their count, offset of the BM25 terms (target side)
//   then the tokens, distinct tokens and terms (floats, stored bit for bit).
inline constexpr int32_t flatSlotWords = 3;
inline constexpr int32_t flatValueWords = 5;

struct FlatSlotView {
    const int32_t* words;  // the slot's three words
    bool present() const { return words[0] != 0; }
    int32_t valueCount() const { return words[1]; }
};

struct FlatEntry {
    static constexpr uint32_t noArena = UINT32_MAX;
    uint32_t arena = noArena;  // noArena: a subject without a record, no slot present
    uint32_t base = 0;         // first word in the arena
    int32_t weightFigure = 0;
};

// Which predicates of a side the configuration reads (slot i holds predicates[i]), and whether
// BM25 terms are needed (the target side).
struct FlatLayout {
    std::vector<int32_t> predicates;
    bool withTerms = false;
    int32_t slotOf(int32_t predicate) const;
};

// Values being read for one subject before they are laid out; reused from subject to subject.
struct FlatScratch {
    struct Value {
        int32_t slot;
        int32_t tokens;  // first token in `tokens`
        int32_t tokenCount;
    };
    // A token as it occurs in the record's values: its text, and its id when resolved (-1 in
    // the blocks the configuration does not read).
    struct Occurrence {
        std::string_view text;
        int32_t id;
    };
    std::vector<Value> values;
    std::vector<int32_t> tokens;
    std::vector<int32_t> lastValueOfSlot;  // a later block of a predicate replaces the earlier
    // Every value token of the record, in order; kept only when it has no "tid" record, to
    // resolve its term frequencies' tokens.
    std::vector<Occurrence> occurrences;
};

// Reads subject `id` of `repository` and appends its words to `words`, as getEntry would read
// it: the same record checks, the same token ids, the same term frequencies.
// `idfById` holds the repository's inverse document frequencies by token id (0 where it has
// none) when the layout asks for BM25 terms.
FlatEntry loadFlatEntry(const DataSource& repository, int32_t id, const FlatLayout& layout,
                        std::span<const float> idfById, EntryReader& reader, FlatScratch& scratch,
                        LargeVector<int32_t>& words, uint32_t arenaIndex);

// Flat entries by subject id, loaded on several threads, each into its own arena of words.
class FlatEntryTable {
  public:
    FlatEntryTable(const FlatLayout& layout, std::size_t threads);

    // Covers the ids [first, first + count) and drops every entry held.
    void cover(int32_t first, int32_t count);
    // Reserves room for about `words` words of entries over the loading threads' arenas: a
    // thread's share, and an eighth more where several share the loading unevenly.
    void reserveWords(std::size_t words);
    // Marks entry `id` for the next loadRequested() unless it is held; ids outside the cover
    // are passed over. Safe on several threads at once (while nothing loads).
    void request(int32_t id) {
        const int64_t slot = static_cast<int64_t>(id) - first_;
        if (slot < 0 || slot >= size_) return;
        std::atomic_ref<uint8_t> state(held_[static_cast<std::size_t>(slot)]);
        if (state.load(std::memory_order_relaxed) == notHeld)
            state.store(requestedState, std::memory_order_relaxed);
    }
    // Loads the entries requested since the last call, in id order, on the table's threads.
    void loadRequested(const DataSource& repository);

    const FlatEntry& operator[](int32_t id) const {
        const int64_t slot = static_cast<int64_t>(id) - first_;
        if (slot < 0 || slot >= size_) return empty_;
        return entries_[static_cast<std::size_t>(slot)];
    }
    // Asks the processor to fetch entry `id` itself, ahead of a words() call for it.
    [[gnu::always_inline]] void prefetch(int32_t id) const {
        const int64_t slot = static_cast<int64_t>(id) - first_;
        if (slot >= 0 && slot < size_)
            __builtin_prefetch(&entries_[static_cast<std::size_t>(slot)]);
    }
    // Words the loaded entries take, all arenas together.
    std::size_t wordsHeld() const {
        std::size_t words = 0;
        for (const LoadingLane& lane : lanes_) words += lane.arena.size();
        return words;
    }
    // The first word of an entry; the words of an absent slot for an entry without a record.
    const int32_t* words(const FlatEntry& entry) const {
        if (entry.arena == FlatEntry::noArena) return absent_.data();
        return lanes_[entry.arena].arena.data() + entry.base;
    }

  private:
    FlatLayout layout_;
    int32_t first_ = 0;
    int64_t size_ = 0;
    LargeVector<FlatEntry> entries_;
    // Each covered slot's state: not held, requested, or held.
    static constexpr uint8_t notHeld = 0;
    static constexpr uint8_t requestedState = 1;
    static constexpr uint8_t heldState = 2;
    std::vector<uint8_t> held_;
    std::vector<int32_t> requested_;
    // What one loading thread writes as it loads: its arena of words, its scratch and its
    // readers. Each lane starts a cache line of its own, since loading grows them entry by entry
    // and two threads' lanes on one line would pass it back and forth at every token. Arenas and
    // entries are in huge pages: scoring reaches sources at random.
    struct alignas(64) LoadingLane {
        LargeVector<int32_t> arena;
        FlatScratch scratch;
        EntryReader reader;
    };
    std::vector<LoadingLane> lanes_;
    FlatEntry empty_;
    std::vector<int32_t> absent_;  // every slot absent
    // The BM25 terms' inverse document frequencies by token id, made at the first load: read
    // at every token, an array costs one cache line where the hash table probed two.
    std::vector<float> idfById_;
    const DataSource* idfOf_ = nullptr;
};

}  // namespace lodmatch
