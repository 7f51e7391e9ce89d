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

#include "repository/token_id_table.h"

namespace lodmatch {

using TokenDictionary = TokenIdTable;

// The dictionary itself (for inspection; use the functions below to change it).
const TokenDictionary& tokenDictionary();

// Numbers the tokens of the source "idf" file 0, 1, 2, ... in file order, then the target
// tokens the source lacks, continuing the count. Fails (exit 1) when an idf file is missing or
// damaged.
void buildTokenDictionary(const std::string& sourceDirectory, const std::string& targetDirectory);

// The dictionary id of each token of the source (side 0) or target (side 1) "idf" file, in file
// order: what knownTokenId gives for its text as long as nothing enters more texts. Empty
// before buildTokenDictionary, and for a side whose ids could not be told without looking
// its texts up again (a file that names a token twice).
const std::vector<int32_t>& repositoryTokenIds(int side);

// The id of `text`. An unknown text is entered with id 0 and 0 is returned.
int32_t tokenId(std::string_view text);

// The same id without entering anything: 0 for an unknown text. Safe on any thread while
// nothing changes the dictionary.
int32_t knownTokenId(std::string_view text);

// Removes every entry and releases the memory.
void clearTokenDictionary();

}  // namespace lodmatch
