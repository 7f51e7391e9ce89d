// One opened repository: its header, its record files, its IDF table and the rules by which a
// subject's values are loaded.
//
// Not safe for concurrent use (record files keep a read position and token lookups may insert
// into the dictionary): every operation runs on the main thread, except getEntry with a reader
// of the caller's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/binary_io.h"
#include "base/hash_map.h"
#include "base/shard.h"
#include "repository/posting_lists.h"
#include "repository/predicate_profile.h"
#include "repository/record_file.h"
#include "repository/spo_entry.h"
#include "repository/token_dictionary.h"
#include "repository/token_resolver.h"

namespace lodmatch {

// Predicate id -> ValueKind.
using PredicateKindMap = HashMap<int32_t, int32_t>;

// Reads the values of one predicate block at the cursor into the entry, its tokens' ids from
// the resolver.
using ValueLoader = void (*)(SPOEntry& entry, int32_t predicate, ByteCursor& cursor,
                             TokenResolver& tokens);

// What one thread needs to load entries beside other threads: a record buffer and a
// read-ahead window of its own.
struct EntryReader {
    ByteBuffer record;
    RecordWindow window;
    ByteBuffer tokenIds;  // the record's "tid" record, when the repository has token ids
    RecordWindow tokenIdWindow;
};

// Indexed by ValueKind: 0 tokenised, 1-2 numbers, 3-4 texts.
extern const ValueLoader valueLoaders[valueKindCount];

class DataSource {
  public:
    // Reads directory/info; opens no record file. Fails (exit 1) when info is missing or short.
    explicit DataSource(std::string directory);
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Sets the predicates that getEntry loads and opens the subject records (spo, index/spo_i).
    // Fails (exit 1) on a kind outside 0..4 or a missing or damaged file.
    void openSubjects(const PredicateKindMap& kinds);

    // The subject's values. An id outside the file, or a record whose leading id differs,
    // gives an empty entry. REQUIRES: openSubjects.
    SPOEntry getEntry(int32_t subjectId);
    // The same entry, safe on several threads at once when each has its own reader: tokens
    // missing from the dictionary get id 0, as getEntry gives them, without being entered.
    // With token ids open, the tokens' ids come from the subject's "tid" record; a record
    // whose ids do not fit is read by text.
    SPOEntry getEntry(int32_t subjectId, EntryReader& reader) const;

    // Opens the token ids ("tid", index/tid_i) when the repository has them for every
    // subject: `tokens` (see repositoryTokens) gives the dictionary id and text hash of each
    // idf position and must outlive the use. Without them, or with empty `tokens`, tokens are
    // looked up by their texts. REQUIRES: openSubjects.
    void openTokenIds(const RepositoryTokens& tokens);
    bool hasTokenIds() const { return tokens_ != nullptr; }
    // What openTokenIds was given; null when tokens are looked up by their texts.
    const RepositoryTokens* openedTokens() const { return tokens_; }

    // Fills idfTable with normalised inverse document frequencies. REQUIRES: the token
    // dictionary is built. With `dictionaryIds` (see repositoryTokens) holding an id for
    // every idf entry, the tokens' ids are taken from it instead of looked up by text, which
    // leaves the dictionary untouched (and so may run beside another repository's loadIdf).
    void loadIdf(const std::vector<int32_t>* dictionaryIds = nullptr);

    // Opens the value lists: "po" for k = -1, else "po.prefix<k>", and after
    // numberValueListsBy, the ids beside them ("posid", "posid.prefix<k>") when there are any.
    void openValueLists(int32_t k);
    // Has readValueIds take a token predicate's ids from the "posid" record beside its value
    // list (which holds the tokens of its posting lists, in the same order) through `tokens`
    // (see TokenNumbering), where they fit; a list they do not fit is looked up by text. Call
    // before openValueLists; `tokens` must outlive the use.
    void numberValueListsBy(const RepositoryTokens* tokens) { valueTokens_ = tokens; }
    std::vector<int32_t> readValueIds(int32_t predicate);
    std::vector<std::string> readValueTexts(int32_t predicate);

    // Opens the posting lists: "pos" for k = -1, else "pos.prefix<k>".
    void openPostingLists(int32_t k);
    PostingLists readPostings(int32_t predicate);
    // Opens the ids of the posting lists' tokens: "posid" for k = -1, else "posid.prefix<k>";
    // false when the repository has none.
    bool openPostingIds(int32_t k);
    // The posting lists of `predicate` (as readPostings gives them) with each token's id taken
    // from its "posid" record through `tokens` (see TokenNumbering), no text looked up; empty
    // when the record does not fit the posting lists (another build's file: another count, a
    // position outside `tokens`, or a text whose hash differs). REQUIRES: openPostingLists,
    // openPostingIds. With `subjects`, a list whose ids ascend keeps only those within it, and
    // a token left with none has no list: a share of a run split by subject ranges holds its
    // slice of the lists, not all of them (a list out of order is kept whole).
    std::optional<PostingLists> readPostingsByIds(int32_t predicate, const RepositoryTokens& tokens,
                                                  const IdRange& subjects = {0, INT64_MAX});

    // From "p_ex", else "p".
    std::vector<PredicateProfile> readPredicateProfiles() const;

    int32_t subjectCount = 0;
    int32_t tripleCount = 0;
    int32_t predicateCount = 0;
    int32_t weightBase = 0;
    int32_t tokenCount = 0;
    HashMap<int32_t, float> idfTable;
    // When false, entries come without termFrequencies (for callers whose measures never read
    // them), which spares a token lookup for every distinct token of every subject.
    bool loadTermFrequencies = true;
    RecordFile subjectRecords;
    RecordFile valueLists;
    RecordFile postingLists;
    RecordFile tokenIdRecords;  // open only when hasTokenIds()
    RecordFile postingIds;      // open only after openPostingIds gave true
    RecordFile valueListIds;    // open when value lists are numbered by ids
    PredicateKindMap predicateKinds;
    std::string directory;

  private:
    // Reads a value-list record and calls visit(text) for each text; false when the record is
    // missing or belongs to another predicate.
    template <typename Visit>
    bool visitValueList(int32_t predicate, Visit visit);

    SPOEntry readEntry(int32_t subjectId, const ByteBuffer& record, TokenResolver& tokens) const;
    // readValueIds by the value list's "posid" record; empty when it does not fit.
    std::optional<std::vector<int32_t>> readValueIdsByIds(int32_t predicate);

    ByteBuffer recordBuffer_;                        // reused by every record read
    ByteBuffer idBuffer_;                            // the posid record beside recordBuffer_
    const RepositoryTokens* tokens_ = nullptr;       // set when "tid" is read
    const RepositoryTokens* valueTokens_ = nullptr;  // see numberValueListsBy
    bool valueIdsOpen_ = false;                      // valueListIds holds the lists' ids
};

}  // namespace lodmatch
