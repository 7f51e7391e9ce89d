// Both repositories' tokens numbered as buildTokenDictionary numbers them, without a table of
// texts: each side's idf texts are hashed and sorted by hash, and the two sorted lists are
// merged, the texts compared only where hashes agree. Sequential passes instead of a lookup
// (a cache miss) for every token of both sides.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "repository/token_dictionary.h"

namespace lodmatch {

struct TokenNumbering {
    RepositoryTokens sides[2];  // source, target: the dictionary id and text hash of each entry
    int64_t idCount = 0;        // the ids given: the source's entries and the target's new ones
};

// The numbering of the source's and the target's "idf" files, hashing and comparing on
// `threads` threads; null when a file names a token twice (the dictionary's numbering then
// depends on which entry it meets first). While a TokenDictionaryHold lives, the numbering is
// kept and given again for the same repositories, so the stages of one pipeline number them
// once. Fails (exit 1) when an idf file is missing or damaged.
std::shared_ptr<const TokenNumbering> numberTokensByHash(const std::string& sourceDirectory,
                                                         const std::string& targetDirectory,
                                                         int32_t threads = 1);

// How a job that reads tokens by their idf positions numbers them: by sorted hashes (the
// numbering returned), the dictionary then built only if the job looks a text up after all
// (buildTokenDictionaryWhenLookedUp); or, when a held dictionary already numbers these
// repositories or a file names a token twice, by building the dictionary now (repositoryTokens()
// filled with `keepTokens`), and null is returned.
std::shared_ptr<const TokenNumbering> numberTokensForJob(const std::string& sourceDirectory,
                                                         const std::string& targetDirectory,
                                                         int32_t threads, bool keepTokens);

// One side's tokens as numberTokensForJob left them: the numbering's, else the dictionary's.
inline const RepositoryTokens& jobTokens(const std::shared_ptr<const TokenNumbering>& numbering,
                                         int side) {
    return numbering ? numbering->sides[side] : repositoryTokens(side);
}

// The text of every id of `numbering`, read from the same repositories' idf files: what the
// dictionary's texts give by id. Fails (exit 1) when an idf file is missing or damaged.
std::vector<std::string> numberedTokenTexts(const TokenNumbering& numbering,
                                            const std::string& sourceDirectory,
                                            const std::string& targetDirectory);

// Releases the kept numbering (when the last hold ends).
void forgetKeptTokenNumbering();

}  // namespace lodmatch
