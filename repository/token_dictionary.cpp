#include "repository/token_dictionary.h"

#include <algorithm>
#include <tuple>

#include "repository/idf_file.h"
#include "repository/repository_format.h"

namespace lodmatch {
namespace {

TokenDictionary& dictionary() {
    static TokenDictionary instance;
    return instance;
}

RepositoryTokens& tokensOfSide(int side) {
    static RepositoryTokens sides[2];
    return sides[side == 0 ? 0 : 1];
}

}  // namespace

const TokenDictionary& tokenDictionary() {
    return dictionary();
}

void buildTokenDictionary(const std::string& sourceDirectory, const std::string& targetDirectory,
                          bool keepRepositoryTokens) {
    TokenDictionary& tokens = dictionary();
    int32_t counter = 0;
    bool first = true;
    for (const std::string* directory : {&sourceDirectory, &targetDirectory}) {
        const std::string path = repositoryFilePath(*directory, idfFileName);
        const ByteBuffer file = readRequiredFile(path);
        const auto entries = static_cast<std::size_t>(idfEntryCount(file, path));
        tokens.reserve(tokens.size() + entries);
        RepositoryTokens& kept = tokensOfSide(first ? 0 : 1);
        kept = RepositoryTokens();
        if (keepRepositoryTokens) {
            kept.ids.reserve(entries);
            kept.hashes.reserve(entries);
        }
        visitIdfEntries(file, path, [&](std::string_view token, uint32_t) {
            int32_t id = counter;
            if (first) {
                tokens.insertOrAssign(token, counter++);
            } else {
                bool entered = false;
                std::tie(id, entered) = tokens.tryEmplace(token, counter);
                if (entered) ++counter;
            }
            if (keepRepositoryTokens) {
                kept.ids.push_back(id);
                kept.hashes.push_back(tokenTextHash(token));
            }
        });
        // A source text named twice takes the later id for both: its first position's id
        // would be wrong, so the side's ids are not offered.
        if (first && tokens.size() != kept.ids.size()) kept = RepositoryTokens();
        first = false;
    }
}

const RepositoryTokens& repositoryTokens(int side) {
    return tokensOfSide(side);
}

int32_t tokenId(std::string_view text) {
    return dictionary().tryEmplace(text, 0).first;
}

int32_t knownTokenId(std::string_view text) {
    return std::max(dictionary().find(text), 0);
}

void clearTokenDictionary() {
    dictionary().clear();
    for (int side : {0, 1}) tokensOfSide(side) = RepositoryTokens();
}

}  // namespace lodmatch
