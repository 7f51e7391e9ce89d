// The process-wide token dictionary: token text -> token id, shared by the source and the
// target repository so the same text has the same id on both sides.
//
// Main thread only, but for knownTokenId(): tokenId() inserts unknown texts. Every job that uses
// the dictionary builds it first and clears it when it ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_hash.h"
#include "repository/token_id_table.h"

namespace lodmatch {

using TokenDictionary = TokenIdTable;

// The dictionary itself (for inspection; use the functions below to change it).
const TokenDictionary& tokenDictionary();

// What readers of a repository's token ids ("tid") need of one side's "idf" file, in file
// order: each token's dictionary id (what knownTokenId gives for its text as long as nothing
// enters more texts) and the hash of its text (tokenTextHash), which checks that an id names
// the token it sits beside. Both empty when the ids could not be told without looking texts
// up again (a file that names a token twice).
struct RepositoryTokens {
    std::vector<int32_t> ids;
    std::vector<uint32_t> hashes;
};

// Numbers the tokens of the source "idf" file 0, 1, 2, ... in file order, then the target
// tokens the source lacks, continuing the count. With `keepTokens`, also fills
// repositoryTokens() of both sides. Looks the target's tokens up on `threads` threads; the
// numbers are the same for any count. Fails (exit 1) when an idf file is missing or damaged.
void buildTokenDictionary(const std::string& sourceDirectory, const std::string& targetDirectory,
                          bool keepTokens = false, int32_t threads = 1);

// The source's (side 0) or target's (side 1) tokens as the last build kept them; empty unless
// it was asked to.
const RepositoryTokens& repositoryTokens(int side);

// The hash repositoryTokens() keeps of a token text.
inline uint32_t tokenTextHash(std::string_view text) {
    return static_cast<uint32_t>(quickTextHash(text));
}

// The id of `text`. An unknown text is entered with id 0 and 0 is returned.
int32_t tokenId(std::string_view text);

// Starts fetching what tokenId(text) and knownTokenId(text) read first: a caller with many
// texts to look up calls it a few texts ahead.
void prefetchTokenId(std::string_view text);

// The same id without entering anything: 0 for an unknown text. Safe on any thread while
// nothing changes the dictionary.
int32_t knownTokenId(std::string_view text);

// Removes every entry and releases the memory, and ends buildTokenDictionaryWhenLookedUp;
// while a TokenDictionaryHold lives, does nothing.
void clearTokenDictionary();

// For readers that number tokens without the dictionary (see TokenNumbering) and look a text up
// only by exception: the first tokenId() or knownTokenId() call after this, on whichever
// thread, builds the dictionary of these repositories (once; other callers wait for it).
void buildTokenDictionaryWhenLookedUp(const std::string& sourceDirectory,
                                      const std::string& targetDirectory, int32_t threads);

// Whether a TokenDictionaryHold lives.
bool tokenDictionaryHeld();

// Whether the dictionary holds a build of these repositories.
bool tokenDictionaryHolds(const std::string& sourceDirectory, const std::string& targetDirectory);

// Keeps the dictionary across the jobs run while it lives, such as the stages of one pipeline,
// which would each build the same dictionary again: a later build of the same repositories
// reuses it (filling repositoryTokens() then if it asks for them and they are not yet), a
// build of others starts afresh, and clearTokenDictionary() waits for the last hold to end.
// Main thread only.
class TokenDictionaryHold {
  public:
    TokenDictionaryHold();
    ~TokenDictionaryHold();
    TokenDictionaryHold(const TokenDictionaryHold&) = delete;
    TokenDictionaryHold& operator=(const TokenDictionaryHold&) = delete;
};

}  // namespace lodmatch
