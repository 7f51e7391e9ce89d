#include "repository/data_source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "base/failure.h"
#include "repository/idf_file.h"
#include "repository/repository_format.h"
#include "repository/repository_info.h"
#include "repository/subject_record_layout.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

// A "posid" record beside a value-list or posting record, read along with that record's texts:
// each position must lie inside the numbering and name the text it sits beside (by its hash).
class PositionedIds {
  public:
    PositionedIds(const ByteBuffer& record, std::string_view path, const RepositoryTokens& tokens)
        : cursor_(record, path), tokens_(tokens) {}

    // Whether the record lists `count` positions for `predicate`.
    bool fits(int32_t predicate, int32_t count) {
        // The checks run in order and consume the two header fields, so this is called once,
        // before the first next(). A list of 3 tokens needs a record of exactly 20 bytes:
        // predicate, count and three positions. The exact size is what lets next() be called
        // `count` times without running off the end.
        if (cursor_.remaining() < 8 || readI32(cursor_) != predicate || readI32(cursor_) != count) {
            return false;
        }
        return cursor_.remaining() == std::size_t{4} * static_cast<std::size_t>(count);
    }

    // The id of the next token, whose text is `text`; -1 when its position does not fit.
    int32_t next(std::string_view text) {
        const uint32_t position = readU32(cursor_);
        // The range test must come first, as the position from the file indexes the hashes.
        // Comparing hashes catches a position that is in range but belongs to another text.
        if (position >= tokens_.ids.size() || tokens_.hashes[position] != tokenTextHash(text)) {
            return -1;
        }
        return tokens_.ids[position];
    }

  private:
    ByteCursor cursor_;
    const RepositoryTokens& tokens_;
};

}  // namespace

DataSource::DataSource(std::string directoryPath) : directory(std::move(directoryPath)) {
    const RepositoryInfo info = readRepositoryInfo(directory);
    subjectCount = info.subjectCount;
    predicateCount = info.predicateCount;
    tripleCount = info.tripleCount;
    tokenCount = info.tokenCount;
    weightBase = info.weightBase;
}

void DataSource::openSubjects(const PredicateKindMap& kinds) {
    // All kinds are checked before any is stored, because readEntry uses the kind as an index into
    // valueLoaders without a further test.
    for (const auto& [predicate, kind] : kinds) {
        if (kind < 0 || kind >= valueKindCount) {
            failData("value kind", std::to_string(kind),
                     "out of range 0..4 for predicate " + std::to_string(predicate));
        }
    }
    predicateKinds = kinds;
    subjectRecords.open(repositoryFilePath(directory, subjectFileName),
                        repositoryIndexPath(directory, subjectFileName));
    if (subjectRecords.recordCount() != subjectCount) checkSubjectIndex(directory, subjectCount);
}

void DataSource::openTokenIds(const RepositoryTokens& tokens) {
    // Cleared first and set again only on the last line, so that every early return leaves this
    // source looking tokens up by text, even if an earlier call had succeeded.
    tokens_ = nullptr;
    const std::string path = repositoryFilePath(directory, tokenIdFileName);
    const std::string index = repositoryIndexPath(directory, tokenIdFileName);
    std::error_code error;
    // The ids and hashes are parallel arrays indexed by the same position, so unequal lengths rule
    // them out. The error_code overloads make an unreadable path count as absent instead of
    // throwing.
    if (tokens.ids.empty() || tokens.hashes.size() != tokens.ids.size() ||
        !std::filesystem::is_regular_file(path, error) ||
        !std::filesystem::is_regular_file(index, error)) {
        return;
    }
    tokenIdRecords.open(path, index);
    // Written with every subject record or not at all: another count means another build.
    if (tokenIdRecords.recordCount() != subjectRecords.recordCount()) return;
    tokens_ = &tokens;
}

// Uses the shared recordBuffer_ and the tokenId lookup, which may add to the dictionary, so it
// belongs to the main thread.
SPOEntry DataSource::getEntry(int32_t subjectId) {
    subjectRecords.readRecordInto(subjectId, recordBuffer_);
    TokenResolver byText(tokenId);
    return readEntry(subjectId, recordBuffer_, byText);
}

// Tries the id record first and judges it only after the whole entry is parsed. If the ids prove
// unsound, that entry is dropped and the bytes still in reader.record are parsed afresh by text,
// so no wrongly numbered token reaches the caller.
SPOEntry DataSource::getEntry(int32_t subjectId, EntryReader& reader) const {
    subjectRecords.readRecordInto(subjectId, reader.record, reader.window);
    if (hasTokenIds()) {
        tokenIdRecords.readRecordInto(subjectId, reader.tokenIds, reader.tokenIdWindow);
        TokenResolver fromRecord(tokens_, reader.tokenIds, subjectId, knownTokenId);
        SPOEntry entry = readEntry(subjectId, reader.record, fromRecord);
        if (!fromRecord.fromRecord() || fromRecord.sound()) return entry;
        // Ids that do not fit the record (a "tid" file of another build): by text instead.
    }
    TokenResolver byText(knownTokenId);
    return readEntry(subjectId, reader.record, byText);
}

// Parses the subject record already read into `record`.
SPOEntry DataSource::readEntry(int32_t subjectId, const ByteBuffer& record,
                               TokenResolver& tokens) const {
    SPOEntry entry;
    if (record.empty()) return entry;
    ByteCursor cursor(record, subjectRecords.dataPath());
    // Past this check the fields are read strictly in sequence: name, weight figure, predicate
    // blocks, then the token list. Each must be consumed or skipped in full for the next to be
    // found.
    if (readI32(cursor) != subjectId) return entry;

    skipVarString(cursor);  // the subject's name
    const auto weightFigure = static_cast<int32_t>(readU32(cursor));
    const int32_t predicateCount = readCount(cursor, minimumPredicateBytes);
    for (int32_t b = 0; b < predicateCount; ++b) {
        const int32_t predicate = readI32(cursor);
        auto kind = predicateKinds.find(predicate);
        // A predicate that was not asked for is still walked through, since its length is known
        // only by reading it. The resolver goes along so that its place in the id record stays
        // level with the texts.
        if (kind != predicateKinds.end()) {
            valueLoaders[kind->second](entry, predicate, cursor, tokens);
        } else {
            skipPredicateValues(cursor, tokens);
        }
    }

    entry.weightFigure = weightFigure;
    if (!loadTermFrequencies) {
        // The list's ids go unread: every id read so far has been checked against its text.
        tokens.skipRest();
        return entry;
    }
    const int32_t tokenCount = readCount(cursor, minimumTokenEntryBytes);
    entry.termFrequencies.reserve(static_cast<std::size_t>(tokenCount));
    uint32_t largest = 0;
    for (int32_t t = 0; t < tokenCount; ++t) {
        // Tokens that resolve to the same id, such as several unknown ones at 0, share one slot
        // and the last frequency wins. The maximum below still takes in the overwritten ones.
        const int32_t id = tokens.next(readVarStringView(cursor));
        const uint32_t frequency = readU32(cursor);
        entry.termFrequencies.insert_or_assign(id, static_cast<float>(frequency));
        largest = std::max(largest, frequency);
    }
    // Scales by the most frequent token: counts of 4, 2 and 1 become 1, 0.5 and 0.25. An empty
    // list or one of zeros is left alone, which avoids dividing by zero.
    if (largest > 0) {
        const auto scale = static_cast<float>(largest);
        for (auto& [id, frequency] : entry.termFrequencies) frequency /= scale;
    }
    return entry;
}

void DataSource::loadIdf(const std::vector<int32_t>* dictionaryIds) {
    const std::string path = repositoryFilePath(directory, idfFileName);
    const ByteBuffer file = readRequiredFile(path);
    const auto entries = static_cast<std::size_t>(idfEntryCount(file, path));
    idfTable.reserve(entries);
    // Ids are matched to entries purely by position, so a list of another length cannot be used
    // and the texts are looked up instead.
    if (dictionaryIds != nullptr && dictionaryIds->size() != entries) dictionaryIds = nullptr;
    // Starting both bounds at 0 keeps 0 inside the range even if no token scores there. Raw values
    // of 2 and 0.5 thus become about 1 and 0.25, not 1 and 0.
    float largest = 0;
    float smallest = 0;
    const auto subjects = static_cast<float>(subjectCount);
    std::size_t position = 0;
    visitIdfEntries(file, path, [&](std::string_view token, uint32_t frequency) {
        const auto df = static_cast<float>(frequency);
        // With 1000 subjects, a token in 10 of them scores log10(990.5 / 10.5), about 1.98; one in
        // 500 scores 0, and one in 900 about -0.95. The halves keep the divisor above zero when
        // the frequency is 0.
        const float raw = std::log10((subjects - df + 0.5f) / (df + 0.5f));
        const int32_t id = dictionaryIds != nullptr ? (*dictionaryIds)[position] : tokenId(token);
        ++position;
        idfTable.insert_or_assign(id, raw);
        if (raw > largest) largest = raw;
        if (raw < smallest) smallest = raw;
    });
    const float range = largest - smallest;
    // As both bounds began at 0, this holds when every raw score is 0 or the file has no entries;
    // dividing by the range would then be a division by zero.
    if (range == 0) {
        // Every token is equally informative.
        for (auto& [id, value] : idfTable) value = 1.0f;
        return;
    }
    // Maps the raw scores onto 0 to 1: with a smallest of -1 and a largest of 2, a raw 0.5 becomes
    // 1.5 / 3 = 0.5. The tiny step matters only when the smallest is 0 or extremely close to it;
    // beside a value like -1 it is lost to rounding.
    const float floor = smallest - std::numeric_limits<float>::denorm_min();
    for (auto& [id, value] : idfTable) value = (value - floor) / range;
}

void DataSource::openValueLists(int32_t k) {
    const std::string name = tokenIndexName(valueListFileName, k);
    valueLists.open(repositoryFilePath(directory, name), repositoryIndexPath(directory, name));
    // Reset on every call, so that ids opened for one prefix length are not paired with the lists
    // of another.
    valueIdsOpen_ = false;
    if (valueTokens_ == nullptr) return;
    const std::string idName = tokenIndexName(postingIdFileName, k);
    const std::string path = repositoryFilePath(directory, idName);
    const std::string index = repositoryIndexPath(directory, idName);
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) &&
        std::filesystem::is_regular_file(index, error)) {
        valueListIds.open(path, index);
        valueIdsOpen_ = true;
    }
}

// The texts passed to `visit` are views into recordBuffer_. A visitor must copy what it keeps and
// must not start another read through that buffer.
template <typename Visit>
bool DataSource::visitValueList(int32_t predicate, Visit visit) {
    valueLists.readRecordInto(predicate, recordBuffer_);
    if (recordBuffer_.empty()) return false;
    ByteCursor cursor(recordBuffer_, valueLists.dataPath());
    if (readI32(cursor) != predicate) return false;
    const int32_t count = readCount(cursor, minimumTokenBytes);
    for (int32_t i = 0; i < count; ++i) visit(readVarStringView(cursor));
    return true;
}

std::optional<std::vector<int32_t>> DataSource::readValueIdsByIds(int32_t predicate) {
    valueLists.readRecordInto(predicate, recordBuffer_);
    valueListIds.readRecordInto(predicate, idBuffer_);
    // Both the predicate and the count are needed, so a record too short for them is left to the
    // text path, which decides what a missing list means.
    if (recordBuffer_.size() < 8) return std::nullopt;
    ByteCursor cursor(recordBuffer_, valueLists.dataPath());
    if (readI32(cursor) != predicate) return std::nullopt;
    const int32_t count = readCount(cursor, minimumTokenBytes);
    PositionedIds ids(idBuffer_, valueListIds.dataPath(), *valueTokens_);
    if (!ids.fits(predicate, count)) return std::nullopt;
    std::vector<int32_t> values(static_cast<std::size_t>(count));
    for (int32_t& value : values) {
        value = ids.next(readVarStringView(cursor));
        // One misfit discards the whole list, since a partial result could not be told from a
        // shorter list.
        if (value < 0) return std::nullopt;
    }
    return values;
}

std::vector<int32_t> DataSource::readValueIds(int32_t predicate) {
    if (valueIdsOpen_) {
        if (std::optional<std::vector<int32_t>> ids = readValueIdsByIds(predicate)) return *ids;
    }
    std::vector<int32_t> ids;
    visitValueList(predicate, [&](std::string_view text) { ids.push_back(tokenId(text)); });
    return ids;
}

std::vector<std::string> DataSource::readValueTexts(int32_t predicate) {
    std::vector<std::string> texts;
    visitValueList(predicate, [&](std::string_view text) { texts.emplace_back(text); });
    return texts;
}

void DataSource::openPostingLists(int32_t k) {
    const std::string name = tokenIndexName(postingFileName, k);
    postingLists.open(repositoryFilePath(directory, name), repositoryIndexPath(directory, name));
}

// The posting lists of one predicate, entered in file order. A missing record or one of another
// predicate gives empty lists.
PostingLists DataSource::readPostings(int32_t predicate) {
    // Read as one bounded record, so a damaged count cannot run into the next record.
    PostingLists postings;
    postingLists.readRecordInto(predicate, recordBuffer_);
    if (recordBuffer_.empty()) return postings;
    ByteCursor cursor(recordBuffer_, postingLists.dataPath());
    if (readI32(cursor) != predicate) return postings;
    const int32_t tokenCount = readCount(cursor, minimumPostingBytes);
    // Each list costs at least its token's bytes and its count: the record bounds the total.
    postings.reserve(static_cast<std::size_t>(tokenCount), recordBuffer_.size() / subjectIdBytes);
    // Each token's list is read when its text is, and its text looked up a few lists later:
    // the lookups wait on memory, and the dictionary's slots for a text are fetched meanwhile.
    struct Pending {
        std::string_view text;
        ByteCursor subjects;  // at the list's first subject id
        int32_t count = 0;
    };
    // The pending lists form a ring of 8 slots. At t = 8, slot 0 still holds list 0, which has to
    // be entered before list 8 takes its place.
    constexpr std::size_t ahead = 8;
    std::array<Pending, ahead> pending;
    const auto enter = [&](Pending& list) {
        postings.add(tokenId(list.text), list.subjects.position,
                     static_cast<std::size_t>(list.count));
    };
    const auto count = static_cast<std::size_t>(tokenCount);
    for (std::size_t t = 0; t < count; ++t) {
        Pending& list = pending[t % ahead];
        if (t >= ahead) enter(list);
        list.text = readVarStringView(cursor);
        prefetchTokenId(list.text);
        list.count = readCount(cursor, subjectIdBytes);
        // The cursor is copied before the skip, so the copy stays at the first subject id while
        // the original moves on to the next token. It points into recordBuffer_, which must stay
        // untouched until the list is entered.
        list.subjects = cursor;
        cursor.skip(static_cast<std::size_t>(list.count) * subjectIdBytes);
    }
    // Enters what the ring still holds, oldest first. With 10 lists the loop above entered 0 and
    // 1, leaving 2 to 9; with 5 it entered none, so this starts at 0.
    for (std::size_t t = count > ahead ? count - ahead : 0; t < count; ++t)
        enter(pending[t % ahead]);
    return postings;
}

bool DataSource::openPostingIds(int32_t k) {
    const std::string name = tokenIndexName(postingIdFileName, k);
    const std::string path = repositoryFilePath(directory, name);
    const std::string index = repositoryIndexPath(directory, name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) ||
        !std::filesystem::is_regular_file(index, error)) {
        return false;
    }
    postingIds.open(path, index);
    return true;
}

namespace {

// The part of a list of `count` little-endian subject ids at `bytes` that lies within
// `subjects`, as [first, last) positions; the whole list when its ids do not ascend.
std::pair<std::size_t, std::size_t> idsWithin(const std::byte* bytes, std::size_t count,
                                              const IdRange& subjects) {
    std::size_t first = count;
    std::size_t last = count;
    int32_t previous = INT32_MIN;
    for (std::size_t k = 0; k < count; ++k) {
        int32_t id;
        std::memcpy(&id, bytes + k * sizeof(id), sizeof(id));
        if (id < previous) return {0, count};
        previous = id;
        if (first == count && id >= subjects.begin) first = k;
        if (last == count && id >= subjects.end) last = k;
    }
    return {std::min(first, last), last};
}

}  // namespace

std::optional<PostingLists> DataSource::readPostingsByIds(int32_t predicate,
                                                          const RepositoryTokens& tokens,
                                                          const IdRange& subjects) {
    PostingLists postings;
    postingLists.readRecordInto(predicate, recordBuffer_);
    postingIds.readRecordInto(predicate, idBuffer_);
    if (recordBuffer_.empty())
        return idBuffer_.empty() ? std::optional(std::move(postings)) : std::nullopt;
    ByteCursor cursor(recordBuffer_, postingLists.dataPath());
    if (readI32(cursor) != predicate) return postings;
    const int32_t tokenCount = readCount(cursor, minimumPostingBytes);
    PositionedIds ids(idBuffer_, postingIds.dataPath(), tokens);
    if (!ids.fits(predicate, tokenCount)) return std::nullopt;
    const bool narrowed = subjects.begin > 0 || subjects.end < subjectCount;
    postings.reserve(static_cast<std::size_t>(tokenCount), recordBuffer_.size() / subjectIdBytes);
    for (int32_t t = 0; t < tokenCount; ++t) {
        const int32_t id = ids.next(readVarStringView(cursor));
        if (id < 0) return std::nullopt;
        const auto count = static_cast<std::size_t>(readCount(cursor, subjectIdBytes));
        cursor.require(count * subjectIdBytes);
        if (narrowed) {
            const auto [first, last] = idsWithin(cursor.position, count, subjects);
            if (last > first)
                postings.add(id, cursor.position + first * subjectIdBytes, last - first);
        } else {
            postings.add(id, cursor.position, count);
        }
        cursor.skip(count * subjectIdBytes);
    }
    return postings;
}

std::vector<PredicateProfile> DataSource::readPredicateProfiles() const {
    return readPredicateProfileFile(directory);
}

}  // namespace lodmatch
