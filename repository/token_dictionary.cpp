#include "repository/token_dictionary.h"

#include "repository/idf_file.h"
#include "repository/repository_format.h"

namespace lodmatch {
namespace {

// The dictionary's heterogeneous lookup takes absl's own string_view type.
absl::string_view lookupKey(std::string_view text) {
    return {text.data(), text.size()};
}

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
                tokens.insert_or_assign(std::string(token), counter++);
            } else if (tokens.try_emplace(lookupKey(token), counter).second) {
                ++counter;
            }
        });
        first = false;
    }
}

int32_t tokenId(std::string_view text) {
    TokenDictionary& tokens = dictionary();
    auto found = tokens.find(lookupKey(text));
    if (found != tokens.end()) return found->second;
    tokens.emplace(std::string(text), 0);
    return 0;
}

int32_t knownTokenId(std::string_view text) {
    const TokenDictionary& tokens = dictionary();
    auto found = tokens.find(lookupKey(text));
    return found == tokens.end() ? 0 : found->second;
}

void clearTokenDictionary() {
    TokenDictionary().swap(dictionary());
}

}  // namespace lodmatch
