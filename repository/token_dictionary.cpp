#include "repository/token_dictionary.h"

#include <algorithm>
#include <array>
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

// What the dictionary was last built from, and how many holds keep it.
struct BuildRecord {
    bool built = false;
    std::string source;
    std::string target;
    int holds = 0;
};

BuildRecord& lastBuild() {
    static BuildRecord record;
    return record;
}

void clearEntries() {
    dictionary().clear();
    for (int side : {0, 1}) tokensOfSide(side) = RepositoryTokens();
    lastBuild().built = false;
}

}  // namespace

const TokenDictionary& tokenDictionary() {
    return dictionary();
}

void buildTokenDictionary(const std::string& sourceDirectory, const std::string& targetDirectory,
                          bool keepRepositoryTokens) {
    BuildRecord& record = lastBuild();
    if (record.holds > 0 && record.built) {
        if (record.source == sourceDirectory && record.target == targetDirectory) return;
        clearEntries();
    }
    // A held dictionary serves later jobs too: it keeps what any of them may ask for.
    if (record.holds > 0) keepRepositoryTokens = true;
    TokenDictionary& tokens = dictionary();
    const std::string paths[2] = {repositoryFilePath(sourceDirectory, idfFileName),
                                  repositoryFilePath(targetDirectory, idfFileName)};
    const ByteBuffer files[2] = {readRequiredFile(paths[0]), readRequiredFile(paths[1])};
    std::size_t entries[2];
    for (int side : {0, 1})
        entries[side] = static_cast<std::size_t>(idfEntryCount(files[side], paths[side]));
    // Room for both sides at once: growing between them would move every source entry.
    tokens.reserve(tokens.size() + entries[0] + entries[1]);
    int32_t counter = 0;
    for (int side : {0, 1}) {
        const bool first = side == 0;
        RepositoryTokens& kept = tokensOfSide(side);
        kept = RepositoryTokens();
        if (keepRepositoryTokens) {
            kept.ids.reserve(entries[side]);
            kept.hashes.reserve(entries[side]);
        }
        const auto enter = [&](std::string_view token) {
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
        };
        // Lookups wait on memory: a text's slots in the table are fetched when it is read, and
        // it is entered a few texts later, in file order all the same.
        constexpr std::size_t ahead = 8;
        std::array<std::string_view, ahead> pending;
        std::size_t read = 0;
        visitIdfEntries(files[side], paths[side], [&](std::string_view token, uint32_t) {
            tokens.prefetch(token);
            if (read >= ahead) enter(pending[read % ahead]);
            pending[read % ahead] = token;
            ++read;
        });
        for (std::size_t i = read > ahead ? read - ahead : 0; i < read; ++i)
            enter(pending[i % ahead]);
        // A source text named twice takes the later id for both: its first position's id
        // would be wrong, so the side's ids are not offered.
        if (first && tokens.size() != kept.ids.size()) kept = RepositoryTokens();
    }
    record.built = true;
    record.source = sourceDirectory;
    record.target = targetDirectory;
}

const RepositoryTokens& repositoryTokens(int side) {
    return tokensOfSide(side);
}

int32_t tokenId(std::string_view text) {
    return dictionary().tryEmplace(text, 0).first;
}

void prefetchTokenId(std::string_view text) {
    dictionary().prefetch(text);
}

int32_t knownTokenId(std::string_view text) {
    return std::max(dictionary().find(text), 0);
}

void clearTokenDictionary() {
    if (lastBuild().holds == 0) clearEntries();
}

TokenDictionaryHold::TokenDictionaryHold() {
    ++lastBuild().holds;
}

TokenDictionaryHold::~TokenDictionaryHold() {
    if (--lastBuild().holds == 0) clearEntries();
}

}  // namespace lodmatch
