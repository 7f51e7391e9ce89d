#include "repository/token_dictionary.h"

#include <algorithm>

#include "repository/idf_file.h"
#include "repository/repository_format.h"

namespace lodmatch {
namespace {

TokenDictionary& dictionary() {
    static TokenDictionary instance;
    return instance;
}

}  // namespace

const TokenDictionary& tokenDictionary() {
    return dictionary();
}

void buildTokenDictionary(const std::string& sourceDirectory, const std::string& targetDirectory) {
    TokenDictionary& tokens = dictionary();
    int32_t counter = 0;
    bool first = true;
    for (const std::string* directory : {&sourceDirectory, &targetDirectory}) {
        const std::string path = repositoryFilePath(*directory, idfFileName);
        const ByteBuffer file = readRequiredFile(path);
        tokens.reserve(tokens.size() + static_cast<std::size_t>(idfEntryCount(file, path)));
        visitIdfEntries(file, path, [&](std::string_view token, uint32_t) {
            if (first) {
                tokens.insertOrAssign(token, counter++);
            } else if (tokens.tryEmplace(token, counter).second) {
                ++counter;
            }
        });
        first = false;
    }
}

int32_t tokenId(std::string_view text) {
    return dictionary().tryEmplace(text, 0).first;
}

int32_t knownTokenId(std::string_view text) {
    return std::max(dictionary().find(text), 0);
}

void clearTokenDictionary() {
    dictionary().clear();
}

}  // namespace lodmatch
