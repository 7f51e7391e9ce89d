/*
 * Collects token occurrences per predicate while items are added, then turns them into value
 * lists, postings and posting ids. Each predicate numbers its tokens with slots, and its
 * occurrences go into one flat stream in which negative entries switch the item and the others are
 * slots. Writing leaves the collected data unchanged and only regroups each stream by slot. The
 * three record callbacks walk the tokens in the same slot order, so entry s means the same token
 * in all of them.
 */
#include "builder/token_index_builder.h"

#include "repository/repository_records.h"
#include "repository/repository_writer.h"

namespace lodmatch {

// Two arrays indexed by token remember the first predicate a token was met in and its slot there;
// any further predicate keeps the token in its own hash table. The token must be below the count
// given to the constructor, as nothing checks it here.
int32_t TokenIndexBuilder::slotOf(PredicateEntries& entries, int32_t predicate, int32_t token) {
    const auto t = static_cast<std::size_t>(token);
    if (firstPredicate_[t] == predicate) return firstSlot_[t];
    const auto next = static_cast<int32_t>(entries.tokens.size());
    int32_t slot = next;
    if (firstPredicate_[t] < 0) {
        firstPredicate_[t] = predicate;
        firstSlot_[t] = next;
    } else {
        // try_emplace inserts next only if the token is new to this predicate and otherwise
        // returns the stored slot. Existing slots are all below next, so the comparison that
        // follows recognises a new token in both branches.
        slot = entries.slotOfToken.try_emplace(token, next).first->second;
    }
    if (slot == next) {
        entries.tokens.push_back(token);
        entries.lastItem.push_back(-1);
    }
    return slot;
}

void TokenIndexBuilder::add(int32_t predicate, int32_t token, int32_t item) {
    PredicateEntries& entries = predicates_[static_cast<std::size_t>(predicate)];
    const int32_t slot = slotOf(entries, predicate, token);
    int32_t& last = entries.lastItem[static_cast<std::size_t>(slot)];
    // A token repeated within one item is recorded once. This compares with the last item only, so
    // it relies on items arriving in order; returning to an earlier item would list it twice.
    if (last == item) return;
    last = item;
    if (entries.currentItem != item) {
        entries.currentItem = item;
        // The offset of 1 keeps item 0 negative and so distinct from slot 0. Item 4 with slots 0
        // and 1, then item 7 with slot 1, gives the stream -5, 0, 1, -8, 1.
        entries.stream.push_back(-1 - item);
    }
    entries.stream.push_back(slot);
}

void TokenIndexBuilder::write(const std::string& directory, int k,
                              const std::vector<PredicateStats>& stats, const RdfGraph& graph,
                              const TokenTable& tokens) const {
    const auto valueList = [&](int32_t p, RecordParts& record) {
        ByteBuffer& out = record.bytes;
        const PredicateEntries& entries = predicates_[static_cast<std::size_t>(p)];
        const PredicateStats& predicate = stats[static_cast<std::size_t>(p)];
        // Predicates of other kinds list their distinct terms here and get records with a zero
        // count in the other two callbacks, so each predicate still has a record in all three.
        if (predicate.kind != 0) {
            appendIndexRecordHeader(out, p, static_cast<uint32_t>(predicate.distinctTerms.size()));
            for (int32_t term : predicate.distinctTerms) {
                appendValueListText(out, graph.term(term).text);
                record.flushIfLarge();
            }
            return;
        }
        appendIndexRecordHeader(out, p, static_cast<uint32_t>(entries.tokens.size()));
        for (int32_t token : entries.tokens) {
            appendValueListText(out, tokens.text(token));
            record.flushIfLarge();
        }
    };
    // Postings grouped by slot with a counting sort, which keeps the items in order.
    SpillVector<int64_t> start;
    // Both arrays are shared by successive calls of the callback below and refilled for each
    // predicate, so two calls must not overlap.
    SpillVector<int32_t> items;
    const auto postings = [&](int32_t p, RecordParts& record) {
        ByteBuffer& out = record.bytes;
        const PredicateEntries& entries = predicates_[static_cast<std::size_t>(p)];
        if (stats[static_cast<std::size_t>(p)].kind != 0) {
            appendIndexRecordHeader(out, p, 0);
            return;
        }
        start.assign(entries.tokens.size() + 1, 0);
        for (int32_t entry : entries.stream) {
            // Counts are stored one place further on, so that the running sum turns start[s] into
            // the first position of slot s. The stream -5, 0, 1, -8, 1 gives 0, 1, 2 and then 0,
            // 1, 3.
            if (entry >= 0) ++start[static_cast<std::size_t>(entry) + 1];
        }
        for (std::size_t s = 1; s < start.size(); ++s) start[s] += start[s - 1];
        items.resize(static_cast<std::size_t>(start.back()));
        // A separate write position per slot, because start is still needed afterwards to cut out
        // each slot's range. In the same example the items become 4, 4, 7: slot 0 holds 4, and
        // slot 1 holds 4 and 7.
        SpillVector<int64_t> next(start.begin(), start.end() - 1);
        int32_t item = -1;
        for (int32_t entry : entries.stream) {
            if (entry < 0) {
                item = -1 - entry;
            } else {
                items[static_cast<std::size_t>(next[static_cast<std::size_t>(entry)]++)] = item;
            }
        }
        appendIndexRecordHeader(out, p, static_cast<uint32_t>(entries.tokens.size()));
        for (std::size_t s = 0; s < entries.tokens.size(); ++s) {
            appendPostingList(
                out, tokens.text(entries.tokens[s]),
                {items.data() + start[s], static_cast<std::size_t>(start[s + 1] - start[s])});
            record.flushIfLarge();
        }
    };
    // The posting tokens' positions in the idf file, which numbers them as the builder does.
    const auto postingIds = [&](int32_t p, RecordParts& record) {
        ByteBuffer& out = record.bytes;
        const PredicateEntries& entries = predicates_[static_cast<std::size_t>(p)];
        const bool tokens = stats[static_cast<std::size_t>(p)].kind == 0;
        appendIndexRecordHeader(out, p, tokens ? static_cast<uint32_t>(entries.tokens.size()) : 0);
        if (!tokens) return;
        for (int32_t token : entries.tokens) {
            appendU32(out, static_cast<uint32_t>(token));
            record.flushIfLarge();
        }
    };
    writeTokenIndex(directory, k, static_cast<int32_t>(predicates_.size()), valueList, postings,
                    postingIds);
}

}  // namespace lodmatch
