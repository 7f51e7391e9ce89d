// Fuzzes the repository readers: the first byte picks one file of a valid repository, the rest
// replaces it, and every reader of the repository runs over the result. A damaged file must
// end in a Failure, never in a read out of bounds, a crash or an allocation the data does not
// justify.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "fuzz/fuzz_support.h"
#include "repository/data_source.h"
#include "repository/repository_format.h"
#include "repository/token_dictionary.h"
#include "repository/token_numbering.h"

namespace {

using namespace lodmatch;

// The files the first byte chooses from, relative to the repository.
const char* const repositoryFiles[] = {
    "info", "spo",         "index/spo_i",   "po",          "index/po_i",
    "pos",  "index/pos_i", "po.prefix1",    "pos.prefix1", "idf",
    "p_ex", "posid",       "index/posid_i",
};

void readEverything(const std::string& directory) {
    DataSource repository(directory);
    PredicateKindMap kinds;
    for (const PredicateProfile& profile : repository.readPredicateProfiles()) {
        kinds[profile.id] = profile.kind;
    }
    repository.loadIdf();
    // The posting lists by their tokens' ids, numbered against the repository itself.
    const std::shared_ptr<const TokenNumbering> numbering =
        numberTokensByHash(directory, directory);
    repository.openSubjects(kinds);
    for (int32_t id = 0; id < repository.subjectCount && id < 64; ++id) repository.getEntry(id);
    for (const int32_t k : {-1, 1}) {
        repository.openValueLists(k);
        repository.openPostingLists(k);
        const bool byIds = numbering && repository.openPostingIds(k);
        for (const auto& [predicate, kind] : kinds) {
            repository.readValueTexts(predicate);
            repository.readValueIds(predicate);
            repository.readPostings(predicate);
            if (byIds) repository.readPostingsByIds(predicate, numbering->sides[0]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::string directory = fuzzing::scratchDirectory() + "/repository";
    writeRepository(directory, testing::sampleRepository());
    const std::size_t choice = data[0] % std::size(repositoryFiles);
    fuzzing::writeBytes(directory + "/" + repositoryFiles[choice], data + 1, size - 1);
    try {
        readEverything(directory);
    } catch (const Failure&) {
    }
    clearTokenDictionary();
    return 0;
}
