/*
 * Turns repository content held in memory into files, with a writer of its own for each record
 * file that takes the records in subject or predicate order and is committed after the last.
 * writeRepository makes the directories before it writes the first file. The token id files store
 * positions in the document frequency list instead of texts, so their numbers have meaning only
 * beside that same list.
 */
#include "repository/repository_writer.h"

#include <filesystem>

#include "base/failure.h"
#include "base/hash_map.h"
#include "repository/record_file_writer.h"
#include "repository/repository_format.h"

namespace lodmatch {
namespace {

RecordFileWriter recordWriter(const std::string& directory, const std::string& name) {
    return RecordFileWriter(repositoryFilePath(directory, name),
                            repositoryIndexPath(directory, name));
}

}  // namespace

void writeSubjectRecords(const std::string& directory, const std::vector<SubjectRecord>& subjects) {
    RecordFileWriter writer = recordWriter(directory, std::string(subjectFileName));
    for (const SubjectRecord& subject : subjects) writer.add(encodeSubjectRecord(subject));
    writer.commit();
}

void writeTokenIndex(const std::string& directory, int k, int32_t predicateCount,
                     const IndexRecordEncoder& valueList, const IndexRecordEncoder& postings,
                     const IndexRecordEncoder& postingIds) {
    // The three files differ just in base name and encoder. One `record` serves a whole file, and
    // record.end() closes each predicate before the next is encoded. A predicate with nothing to
    // store still gets its record, which keeps record p at predicate p.
    const auto writeFile = [&](std::string_view base, const IndexRecordEncoder& encode) {
        RecordFileWriter writer = recordWriter(directory, tokenIndexName(base, k));
        RecordParts record(writer);
        for (int32_t p = 0; p < predicateCount; ++p) {
            encode(p, record);
            record.end();
        }
        writer.commit();
    };
    writeFile(valueListFileName, valueList);
    writeFile(postingFileName, postings);
    writeFile(postingIdFileName, postingIds);
}

namespace {

// Each token's position among `frequencies` (the first, for a token named twice); one past
// the last for a token they lack.
class PositionsOfTokens {
  public:
    // The keys are views of the tokens in `frequencies`, which must outlive this object unchanged.
    // try_emplace leaves an earlier entry alone: for the tokens a, b, a the map gives a 0 and b 1,
    // while an unlisted c gets 3, the list's size.
    explicit PositionsOfTokens(const std::vector<DocumentFrequency>& frequencies)
        : outside_(static_cast<int32_t>(frequencies.size())) {
        for (std::size_t i = 0; i < frequencies.size(); ++i) {
            positions_.try_emplace(frequencies[i].token, static_cast<int32_t>(i));
        }
    }
    int32_t operator()(std::string_view token) const {
        auto found = positions_.find(token);
        return found == positions_.end() ? outside_ : found->second;
    }

  private:
    HashMap<std::string_view, int32_t> positions_;
    int32_t outside_;
};

}  // namespace

void writeTokenIndex(const std::string& directory, int k, const TokenIndex& index,
                     const std::vector<DocumentFrequency>& documentFrequencies) {
    // The value lists set the record count of all three files, so index.postings needs at least as
    // many elements: the encoders below index it unchecked.
    const auto count = static_cast<int32_t>(index.valueLists.size());
    const PositionsOfTokens positionOf(documentFrequencies);
    writeTokenIndex(
        directory, k, count,
        [&](int32_t p, RecordParts& out) {
            out.bytes = encodeValueListRecord(p, index.valueLists[static_cast<std::size_t>(p)]);
        },
        [&](int32_t p, RecordParts& out) {
            out.bytes = encodePostingRecord(p, index.postings[static_cast<std::size_t>(p)]);
        },
        [&](int32_t p, RecordParts& out) {
            const std::vector<PostingList>& lists = index.postings[static_cast<std::size_t>(p)];
            // The header carries the number of lists and one position per list follows, in list
            // order: three posting lists give the count 3 and then three numbers.
            appendIndexRecordHeader(out.bytes, p, static_cast<uint32_t>(lists.size()));
            for (const PostingList& list : lists) {
                appendU32(out.bytes, static_cast<uint32_t>(positionOf(list.token)));
            }
        });
}

void writeTokenIds(const std::string& directory, const RepositoryContent& content) {
    const PositionsOfTokens positionOf(content.documentFrequencies);
    RecordFileWriter writer = recordWriter(directory, std::string(tokenIdFileName));
    std::vector<int32_t> ids;
    ByteBuffer record;
    for (const SubjectRecord& subject : content.subjects) {
        ids.clear();
        for (const PredicateValues& block : subject.predicates) {
            for (const ValueRecord& value : block.values) {
                for (const std::string& token : value.tokens) ids.push_back(positionOf(token));
            }
        }
        // The subject's own token list comes after the tokens of its values, block by block. The
        // ids carry no text, so a reader matches them to tokens by walking the subject record in
        // this same order.
        for (const TokenFrequency& token : subject.tokens) ids.push_back(positionOf(token.token));
        record.clear();
        appendTokenIdRecord(record, subject.subjectId, ids);
        writer.add(record);
    }
    writer.commit();
}

void writeRepository(const std::string& directory, const RepositoryContent& content) {
    std::error_code error;
    // Missing parents are made too, so one call covers the repository directory and its index
    // subdirectory. Directories that exist already are no error.
    std::filesystem::create_directories(repositoryFilePath(directory, indexDirectoryName), error);
    if (error) failData("", directory, "cannot create repository directory: " + error.message());
    writeRepositoryInfo(directory, content.info);
    writeSubjectRecords(directory, content.subjects);
    writeTokenIds(directory, content);
    writeIdfFile(repositoryFilePath(directory, idfFileName), content.documentFrequencies);
    writePredicateProfiles(repositoryFilePath(directory, profileFileName), content.profiles);
    writeTokenIndex(directory, -1, content.plainIndex, content.documentFrequencies);
    for (const auto& [k, index] : content.prefixIndexes) {
        writeTokenIndex(directory, k, index, content.documentFrequencies);
    }
}

}  // namespace lodmatch
