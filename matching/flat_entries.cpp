#include "matching/flat_entries.h"

#include <algorithm>
#include <bit>

#include "base/worker_threads.h"
#include "repository/subject_record_layout.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

constexpr std::size_t entriesPerLoadingThread = 64;
// Loading threads take the requested entries in pieces, as they finish the last: about this
// many pieces a thread, and not so few entries to a piece that taking it costs more.
constexpr std::size_t piecesPerThread = 32;
constexpr std::size_t entriesPerPiece = 256;
// Records between two requested ones that are read along rather than read around.
constexpr int32_t nearRecords = 4;

float idfOf(std::span<const float> idfById, int32_t token) {
    return static_cast<uint32_t>(token) < idfById.size() ? idfById[static_cast<std::size_t>(token)]
                                                         : 0.0f;
}

// Reads one token predicate block's values into the scratch.
void readTokenValues(ByteCursor& cursor, int32_t slot, TokenResolver& resolver,
                     FlatScratch& scratch) {
    const int32_t valueCount = readCount(cursor, minimumValueBytes);
    scratch.lastValueOfSlot[static_cast<std::size_t>(slot)] =
        static_cast<int32_t>(scratch.values.size());
    for (int32_t i = 0; i < valueCount; ++i) {
        skipVarString(cursor);  // the value's text: token measures do not read it
        const int32_t tokenCount = readCount(cursor, minimumTokenBytes);
        scratch.values.push_back({slot, static_cast<int32_t>(scratch.tokens.size()), tokenCount});
        for (int32_t t = 0; t < tokenCount; ++t) {
            const std::string_view text = readVarStringView(cursor);
            const int32_t id = resolver.next(text);
            scratch.tokens.push_back(id);
            if (!resolver.fromRecord()) scratch.occurrences.push_back({text, id});
        }
    }
}

// Passes over a predicate block the configuration does not read, checking its bytes as
// skipping does. Its tokens have ids in the record's "tid" record too, passed over; without
// one they are noted, for the term frequencies list them.
void noteSkippedValues(ByteCursor& cursor, TokenResolver& resolver, FlatScratch& scratch) {
    const int32_t valueCount = readCount(cursor, minimumValueBytes);
    for (int32_t i = 0; i < valueCount; ++i) {
        skipVarString(cursor);
        const int32_t tokenCount = readCount(cursor, minimumTokenBytes);
        for (int32_t t = 0; t < tokenCount; ++t) {
            const std::string_view text = readVarStringView(cursor);
            if (resolver.fromRecord()) {
                resolver.skip();
            } else {
                scratch.occurrences.push_back({text, -1});
            }
        }
    }
}

// The subject's term frequencies as getEntry keeps them: the last frequency read for an id,
// divided by the largest one read. Sorted by id.
struct TermFrequency {
    int32_t id;
    int32_t order;
    float frequency;
};

// Without token ids from the repository: the list holds the record's distinct value tokens in
// order of first occurrence, so each entry's token is found by walking on through the
// occurrences already read, and its id is taken from there instead of looked up again; a text
// not found there is looked up.
std::vector<TermFrequency> readTermFrequencies(
    ByteCursor& cursor, const std::vector<FlatScratch::Occurrence>& occurrences,
    TokenResolver& resolver, bool keep) {
    const int32_t tokenCount = readCount(cursor, minimumTokenEntryBytes);
    std::vector<TermFrequency> frequencies;
    if (!keep) {
        // A side without BM25 terms reads no frequency: the list's bytes are checked as read,
        // and its tokens' ids passed over.
        for (int32_t t = 0; t < tokenCount; ++t) {
            skipVarString(cursor);
            readU32(cursor);
            resolver.skip();
        }
        return frequencies;
    }
    frequencies.reserve(static_cast<std::size_t>(tokenCount));
    uint32_t largest = 0;
    std::size_t next = 0;
    for (int32_t t = 0; t < tokenCount; ++t) {
        const std::string_view text = readVarStringView(cursor);
        int32_t id = 0;
        if (resolver.fromRecord()) {
            id = resolver.next(text);
        } else {
            while (next < occurrences.size() && occurrences[next].text != text) ++next;
            if (next < occurrences.size()) {
                id = occurrences[next].id >= 0 ? occurrences[next].id : knownTokenId(text);
                ++next;
            } else {
                id = knownTokenId(text);
            }
        }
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
        for (TermFrequency& entry : frequencies) entry.frequency /= scale;
    }
    return frequencies;
}

// Reads the record's predicate blocks and term frequencies (the cursor at the predicate
// count) into the scratch.
std::vector<TermFrequency> readRecordTokens(const DataSource& repository, ByteCursor cursor,
                                            const FlatLayout& layout, TokenResolver& resolver,
                                            FlatScratch& scratch) {
    const std::size_t slotCount = layout.predicates.size();
    scratch.values.clear();
    scratch.tokens.clear();
    scratch.occurrences.clear();
    scratch.lastValueOfSlot.assign(slotCount, -1);
    const int32_t predicateCount = readCount(cursor, minimumPredicateBytes);
    for (int32_t b = 0; b < predicateCount; ++b) {
        const int32_t predicate = readI32(cursor);
        auto kind = repository.predicateKinds.find(predicate);
        const int32_t slot = layout.slotOf(predicate);
        // Every loader reads a block's bytes as skipping does; only token blocks of the
        // predicates the configuration reads are kept.
        if (kind == repository.predicateKinds.end() || kind->second != valueKindTokens ||
            slot < 0) {
            noteSkippedValues(cursor, resolver, scratch);
            continue;
        }
        readTokenValues(cursor, slot, resolver, scratch);
    }
    return readTermFrequencies(cursor, scratch.occurrences, resolver, layout.withTerms);
}

float frequencyOf(const std::vector<TermFrequency>& frequencies, int32_t id) {
    auto found =
        std::lower_bound(frequencies.begin(), frequencies.end(), id,
                         [](const TermFrequency& entry, int32_t key) { return entry.id < key; });
    return found != frequencies.end() && found->id == id ? found->frequency : 0.0f;
}

// The repository's inverse document frequencies as an array by token id, 0 where it has none.
std::vector<float> idfArray(const DataSource& repository) {
    int32_t highest = -1;
    for (const auto& [token, idf] : repository.idfTable) highest = std::max(highest, token);
    std::vector<float> byId(static_cast<std::size_t>(highest + 1), 0.0f);
    for (const auto& [token, idf] : repository.idfTable) {
        if (token >= 0) byId[static_cast<std::size_t>(token)] = idf;
    }
    return byId;
}

}  // namespace

int32_t FlatLayout::slotOf(int32_t predicate) const {
    auto found = std::find(predicates.begin(), predicates.end(), predicate);
    return found == predicates.end() ? -1 : static_cast<int32_t>(found - predicates.begin());
}

FlatEntry loadFlatEntry(const DataSource& repository, int32_t id, const FlatLayout& layout,
                        std::span<const float> idfById, EntryReader& reader, FlatScratch& scratch,
                        LargeVector<int32_t>& words, uint32_t arenaIndex) {
    FlatEntry entry;
    repository.subjectRecords.readRecordInto(id, reader.record, reader.window);
    if (reader.record.empty()) return entry;
    ByteCursor cursor(reader.record, repository.subjectRecords.dataPath());
    if (readI32(cursor) != id) return entry;

    skipVarString(cursor);  // the subject's name
    entry.weightFigure = static_cast<int32_t>(readU32(cursor));
    const std::size_t slotCount = layout.predicates.size();
    if (repository.hasTokenIds()) {
        repository.tokenIdRecords.readRecordInto(id, reader.tokenIds, reader.tokenIdWindow);
    }
    TokenResolver resolver(repository.openedTokens(), reader.tokenIds, id, knownTokenId);
    std::vector<TermFrequency> frequencies =
        readRecordTokens(repository, cursor, layout, resolver, scratch);
    if (resolver.fromRecord() && !resolver.sound()) {
        // Ids that do not fit the record (a "tid" file of another build): by text instead.
        TokenResolver byText(knownTokenId);
        frequencies = readRecordTokens(repository, cursor, layout, byText, scratch);
    }

    // The BM25 terms read each token's idf, anywhere in the array: asked for now, they arrive
    // while the values are laid out.
    if (layout.withTerms) {
        for (int32_t token : scratch.tokens) {
            if (static_cast<uint32_t>(token) < idfById.size())
                __builtin_prefetch(&idfById[static_cast<std::size_t>(token)]);
        }
    }

    // The values each slot keeps: those of its predicate's last block.
    const auto base = words.size();
    auto kept = [&](std::size_t v, int32_t slot) {
        const int32_t first = scratch.lastValueOfSlot[static_cast<std::size_t>(slot)];
        return first >= 0 && static_cast<int32_t>(v) >= first && scratch.values[v].slot == slot;
    };
    std::size_t valueTotal = 0;
    for (std::size_t v = 0; v < scratch.values.size(); ++v) {
        valueTotal += kept(v, scratch.values[v].slot) ? 1 : 0;
    }
    words.resize(base + slotCount * flatSlotWords + valueTotal * flatValueWords, 0);
    std::size_t record = base + slotCount * flatSlotWords;
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        const auto s = static_cast<int32_t>(slot);
        const std::size_t at = base + slot * flatSlotWords;
        words[at] = scratch.lastValueOfSlot[slot] >= 0 ? 1 : 0;
        words[at + 2] = static_cast<int32_t>(record - base);
        int32_t count = 0;
        for (std::size_t v = 0; v < scratch.values.size(); ++v) {
            if (!kept(v, s)) continue;
            const FlatScratch::Value& value = scratch.values[v];
            const auto* tokens = scratch.tokens.data() + value.tokens;
            words[record] = static_cast<int32_t>(words.size() - base);
            words[record + 1] = value.tokenCount;
            words.insert(words.end(), tokens, tokens + value.tokenCount);
            const std::size_t set = words.size();
            words.insert(words.end(), tokens, tokens + value.tokenCount);
            std::sort(words.begin() + static_cast<std::ptrdiff_t>(set), words.end());
            words.erase(std::unique(words.begin() + static_cast<std::ptrdiff_t>(set), words.end()),
                        words.end());
            const std::size_t setCount = words.size() - set;
            // A value whose tokens are already distinct and ascending (one token, say) is
            // its own set: kept once.
            if (setCount == static_cast<std::size_t>(value.tokenCount) &&
                std::equal(tokens, tokens + value.tokenCount,
                           words.begin() + static_cast<std::ptrdiff_t>(set))) {
                words.resize(set);
                words[record + 2] = words[record];
            } else {
                words[record + 2] = static_cast<int32_t>(set - base);
            }
            words[record + 3] = static_cast<int32_t>(setCount);
            words[record + 4] = static_cast<int32_t>(words.size() - base);
            if (layout.withTerms) {
                // ((tf * idf) * 2.2) / (tf + 0.3), as the BM25 measures compute it.
                for (int32_t t = 0; t < value.tokenCount; ++t) {
                    const float tf = frequencyOf(frequencies, tokens[t]);
                    const float term = tf * idfOf(idfById, tokens[t]) * 2.2f / (tf + 0.3f);
                    words.push_back(std::bit_cast<int32_t>(term));
                }
            }
            record += flatValueWords;
            ++count;
        }
        words[at + 1] = count;
    }
    entry.arena = arenaIndex;
    entry.base = static_cast<uint32_t>(base);
    return entry;
}

FlatEntryTable::FlatEntryTable(const FlatLayout& layout, std::size_t threads)
    : layout_(layout),
      lanes_(std::max<std::size_t>(threads, 1)),
      absent_(layout.predicates.size() * flatSlotWords, 0) {}

void FlatEntryTable::cover(int32_t first, int32_t count) {
    std::fill(held_.begin(), held_.begin() + size_, 0);
    requested_.clear();
    for (LoadingLane& lane : lanes_) lane.arena.clear();
    first_ = first;
    size_ = std::max(count, 0);
    if (entries_.size() < static_cast<std::size_t>(size_)) {
        entries_.resize(static_cast<std::size_t>(size_));
        held_.resize(static_cast<std::size_t>(size_), 0);
    }
}

void FlatEntryTable::reserveWords(std::size_t words) {
    const std::size_t lanes = lanes_.size();
    const std::size_t share = lanes == 1 ? words : words / lanes + words / lanes / 8;
    for (LoadingLane& lane : lanes_) lane.arena.reserve(share);
}

void FlatEntryTable::loadRequested(const DataSource& repository) {
    // In id order the records lie in file order: each thread reads its pieces through its
    // read-ahead window instead of one read call per record (and per token id record).
    requested_.clear();
    for (int64_t slot = 0; slot < size_; ++slot) {
        uint8_t& state = held_[static_cast<std::size_t>(slot)];
        if (state != requestedState) continue;
        state = heldState;
        requested_.push_back(static_cast<int32_t>(first_ + slot));
    }
    if (layout_.withTerms && idfOf_ != &repository) {
        idfById_ = idfArray(repository);
        idfOf_ = &repository;
    }
    const std::size_t count = requested_.size();
    const auto threads = static_cast<int32_t>(
        std::clamp<std::size_t>(count / entriesPerLoadingThread, 1, lanes_.size()));
    runInPieces(
        count, threads, std::max(entriesPerPiece, count / (threads * piecesPerThread)),
        [&](std::size_t begin, std::size_t end, int32_t thread) {
            LoadingLane& lane = lanes_[static_cast<std::size_t>(thread)];
            std::size_t runEnd = begin;
            for (std::size_t i = begin; i < end; ++i) {
                const int32_t id = requested_[i];
                // The requested records are often scattered over the file: each run of them,
                // fewer than nearRecords apart, is read in one call that stops at the run's
                // last record, so nothing is read that a later batch (or another thread) reads
                // again.
                if (i == runEnd) {
                    while (runEnd + 1 < end &&
                           requested_[runEnd + 1] - requested_[runEnd] <= nearRecords)
                        ++runEnd;
                    ++runEnd;
                    for (RecordWindow* window : {&lane.reader.window, &lane.reader.tokenIdWindow}) {
                        window->nextRecord = id;
                        window->endRecord = requested_[runEnd - 1] + 1;
                    }
                }
                entries_[static_cast<std::size_t>(id - first_)] =
                    loadFlatEntry(repository, id, layout_, idfById_, lane.reader, lane.scratch,
                                  lane.arena, static_cast<uint32_t>(thread));
            }
        });
    requested_.clear();
}

}  // namespace lodmatch
