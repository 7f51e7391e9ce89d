#include "matching/flat_entries.h"

#include <algorithm>

#include "base/worker_threads.h"
#include "repository/subject_record_layout.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

constexpr std::size_t entriesPerLoadingThread = 64;

float lookup(const HashMap<int32_t, float>& map, int32_t token) {
    auto found = map.find(token);
    return found == map.end() ? 0.0f : found->second;
}

// Reads one token predicate block's values into the arena; returns the slot.
FlatSlot readTokenValues(ByteCursor& cursor, FlatArena& arena) {
    const int32_t valueCount = readCount(cursor, minimumValueBytes);
    FlatSlot slot{static_cast<uint32_t>(arena.values.size()), static_cast<uint32_t>(valueCount),
                  true};
    for (int32_t i = 0; i < valueCount; ++i) {
        skipVarString(cursor);  // the value's text: token measures do not read it
        const int32_t tokenCount = readCount(cursor, minimumTokenBytes);
        FlatValue value;
        value.tokens = static_cast<uint32_t>(arena.tokens.size());
        value.tokenCount = static_cast<uint32_t>(tokenCount);
        for (int32_t t = 0; t < tokenCount; ++t) {
            arena.tokens.push_back(knownTokenId(readVarStringView(cursor)));
        }
        value.set = static_cast<uint32_t>(arena.sets.size());
        arena.sets.insert(arena.sets.end(), arena.tokens.begin() + value.tokens,
                          arena.tokens.end());
        std::sort(arena.sets.begin() + value.set, arena.sets.end());
        arena.sets.erase(std::unique(arena.sets.begin() + value.set, arena.sets.end()),
                         arena.sets.end());
        value.setCount = static_cast<uint32_t>(arena.sets.size() - value.set);
        arena.values.push_back(value);
    }
    return slot;
}

// The subject's term frequencies as getEntry keeps them: the last frequency read for an id,
// divided by the largest one read. Sorted by id.
struct TokenFrequency {
    int32_t id;
    int32_t order;
    float frequency;
};

std::vector<TokenFrequency> readTermFrequencies(ByteCursor& cursor) {
    const int32_t tokenCount = readCount(cursor, minimumTokenEntryBytes);
    std::vector<TokenFrequency> frequencies;
    frequencies.reserve(static_cast<std::size_t>(tokenCount));
    uint32_t largest = 0;
    for (int32_t t = 0; t < tokenCount; ++t) {
        const int32_t id = knownTokenId(readVarStringView(cursor));
        const uint32_t frequency = readU32(cursor);
        frequencies.push_back({id, t, static_cast<float>(frequency)});
        largest = std::max(largest, frequency);
    }
    // A later frequency of the same id replaces the earlier one.
    std::sort(frequencies.begin(), frequencies.end(), [](const auto& a, const auto& b) {
        return a.id != b.id ? a.id < b.id : a.order > b.order;
    });
    frequencies.erase(std::unique(frequencies.begin(), frequencies.end(),
                                  [](const auto& a, const auto& b) { return a.id == b.id; }),
                      frequencies.end());
    if (largest > 0) {
        const auto scale = static_cast<float>(largest);
        for (TokenFrequency& entry : frequencies) entry.frequency /= scale;
    }
    return frequencies;
}

float frequencyOf(const std::vector<TokenFrequency>& frequencies, int32_t id) {
    auto found =
        std::lower_bound(frequencies.begin(), frequencies.end(), id,
                         [](const TokenFrequency& entry, int32_t key) { return entry.id < key; });
    return found != frequencies.end() && found->id == id ? found->frequency : 0.0f;
}

}  // namespace

void FlatArena::clear() {
    tokens.clear();
    terms.clear();
    sets.clear();
    values.clear();
    slots.clear();
}

int32_t FlatLayout::slotOf(int32_t predicate) const {
    auto found = std::find(predicates.begin(), predicates.end(), predicate);
    return found == predicates.end() ? -1 : static_cast<int32_t>(found - predicates.begin());
}

FlatEntry loadFlatEntry(const DataSource& repository, int32_t id, const FlatLayout& layout,
                        EntryReader& reader, FlatArena& arena, uint32_t arenaIndex) {
    FlatEntry entry;
    repository.subjectRecords.readRecordInto(id, reader.record, reader.window);
    if (reader.record.empty()) return entry;
    ByteCursor cursor(reader.record, repository.subjectRecords.dataPath());
    if (readI32(cursor) != id) return entry;

    skipVarString(cursor);  // the subject's name
    entry.weightFigure = static_cast<int32_t>(readU32(cursor));
    const std::size_t firstToken = arena.tokens.size();
    const auto slots = static_cast<uint32_t>(arena.slots.size());
    arena.slots.resize(slots + layout.predicates.size());
    const int32_t predicateCount = readCount(cursor, minimumPredicateBytes);
    for (int32_t b = 0; b < predicateCount; ++b) {
        const int32_t predicate = readI32(cursor);
        auto kind = repository.predicateKinds.find(predicate);
        const int32_t slot = layout.slotOf(predicate);
        // Every loader reads a block's bytes as skipping does; only token blocks of the
        // predicates the configuration reads are kept.
        if (kind == repository.predicateKinds.end() || kind->second != valueKindTokens ||
            slot < 0) {
            skipPredicateValues(cursor);
            continue;
        }
        arena.slots[slots + static_cast<std::size_t>(slot)] = readTokenValues(cursor, arena);
    }
    const std::vector<TokenFrequency> frequencies = readTermFrequencies(cursor);
    if (layout.withTerms) {
        // ((tf * idf) * 2.2) / (tf + 0.3), as the BM25 measures compute it per target token.
        arena.terms.resize(firstToken);
        for (std::size_t t = firstToken; t < arena.tokens.size(); ++t) {
            const float tf = frequencyOf(frequencies, arena.tokens[t]);
            arena.terms.push_back(tf * lookup(repository.idfTable, arena.tokens[t]) * 2.2f /
                                  (tf + 0.3f));
        }
    }
    entry.arena = arenaIndex;
    entry.slots = slots;
    return entry;
}

FlatEntryTable::FlatEntryTable(const FlatLayout& layout, std::size_t threads)
    : layout_(layout),
      arenas_(std::max<std::size_t>(threads, 1)),
      readers_(std::max<std::size_t>(threads, 1)) {}

void FlatEntryTable::cover(int32_t first, int32_t count) {
    std::fill(held_.begin(), held_.begin() + size_, 0);
    requested_.clear();
    for (FlatArena& arena : arenas_) arena.clear();
    first_ = first;
    size_ = std::max(count, 0);
    if (entries_.size() < static_cast<std::size_t>(size_)) {
        entries_.resize(static_cast<std::size_t>(size_));
        held_.resize(static_cast<std::size_t>(size_), 0);
    }
}

void FlatEntryTable::loadRequested(const DataSource& repository) {
    const std::size_t count = requested_.size();
    const auto threads = static_cast<int32_t>(
        std::clamp<std::size_t>(count / entriesPerLoadingThread, 1, arenas_.size()));
    runOnThreads(threads, [&](int32_t thread) {
        const std::size_t begin = count * static_cast<std::size_t>(thread) / threads;
        const std::size_t end = count * static_cast<std::size_t>(thread + 1) / threads;
        const auto index = static_cast<std::size_t>(thread);
        for (std::size_t i = begin; i < end; ++i) {
            const int32_t id = requested_[i];
            entries_[static_cast<std::size_t>(id - first_)] =
                loadFlatEntry(repository, id, layout_, readers_[index], arenas_[index],
                              static_cast<uint32_t>(index));
        }
    });
    requested_.clear();
}

}  // namespace lodmatch
