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

std::vector<int32_t>& idsOfSide(int side) {
    static std::vector<int32_t> sides[2];
    return sides[side == 0 ? 0 : 1];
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
        const auto entries = static_cast<std::size_t>(idfEntryCount(file, path));
        tokens.reserve(tokens.size() + entries);
        std::vector<int32_t>& ids = idsOfSide(first ? 0 : 1);
        ids.clear();
        ids.reserve(entries);
        visitIdfEntries(file, path, [&](std::string_view token, uint32_t) {
            if (first) {
                ids.push_back(counter);
                tokens.insertOrAssign(token, counter++);
            } else {
                const auto [id, entered] = tokens.tryEmplace(token, counter);
                ids.push_back(id);
                if (entered) ++counter;
            }
        });
        // A source text named twice takes the later id for both: its first position's id
        // would be wrong, so the side's ids are not offered.
        if (first && tokens.size() != ids.size()) ids.clear();
        first = false;
    }
}

const std::vector<int32_t>& repositoryTokenIds(int side) {
    return idsOfSide(side);
}

int32_t tokenId(std::string_view text) {
    return dictionary().tryEmplace(text, 0).first;
}

int32_t knownTokenId(std::string_view text) {
    return std::max(dictionary().find(text), 0);
}

void clearTokenDictionary() {
    dictionary().clear();
    for (int side : {0, 1}) std::vector<int32_t>().swap(idsOfSide(side));
}

}  // namespace lodmatch
