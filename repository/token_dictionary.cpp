#include "repository/token_dictionary.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <tuple>

#include "base/worker_threads.h"
#include "repository/idf_file.h"
#include "repository/repository_format.h"
#include "repository/token_numbering.h"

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
    bool sourceIdsHold = false;  // the source's ids are its positions in its file
    bool kept = false;           // repositoryTokens() are filled
    int holds = 0;
};

BuildRecord& lastBuild() {
    static BuildRecord record;
    return record;
}

// The build buildTokenDictionaryWhenLookedUp arms: its once flag is made afresh each time.
struct LookupBuild {
    std::atomic<bool> armed{false};
    std::unique_ptr<std::once_flag> once;
    std::string source;
    std::string target;
    int32_t threads = 1;
};

LookupBuild& lookupBuild() {
    static LookupBuild build;
    return build;
}

void disarmLookupBuild() {
    lookupBuild().armed.store(false, std::memory_order_release);
}

void clearEntries() {
    dictionary().clear();
    for (int side : {0, 1}) tokensOfSide(side) = RepositoryTokens();
    lastBuild().built = false;
    lastBuild().kept = false;
}

// Texts a thread takes at least when the build shares them out.
constexpr std::size_t textsPerShare = 65536;

// Lookups wait on memory: a text's slots in the table are fetched when it comes up, and it is
// looked up (or entered) a few texts later, in order all the same. Calls use(at(k)) for
// k = 0 .. count - 1, `at` giving the text's position.
template <typename Positions, typename Use>
void visitAhead(const TokenDictionary& tokens, const std::vector<std::string_view>& texts,
                std::size_t count, const Positions& at, Use use) {
    constexpr std::size_t ahead = 8;
    for (std::size_t k = 0; k < count; ++k) {
        if (k + ahead < count) tokens.prefetch(texts[at(k + ahead)]);
        use(at(k));
    }
}

// Both sides' "idf" files and their token texts in file order (views into the files).
struct IdfTexts {
    ByteBuffer files[2];
    std::vector<std::string_view> texts[2];

    IdfTexts(const std::string& sourceDirectory, const std::string& targetDirectory) {
        const std::string paths[2] = {repositoryFilePath(sourceDirectory, idfFileName),
                                      repositoryFilePath(targetDirectory, idfFileName)};
        for (int side : {0, 1}) files[side] = readRequiredFile(paths[side]);
        for (int side : {0, 1}) {
            texts[side].reserve(static_cast<std::size_t>(idfEntryCount(files[side], paths[side])));
            visitIdfEntries(files[side], paths[side], [&](std::string_view token, uint32_t) {
                texts[side].push_back(token);
            });
        }
    }
};

// The ids of `texts` in the table (-1 for one it lacks), looked up on `threads` threads while
// the table is only read.
std::vector<int32_t> lookUp(const TokenDictionary& tokens,
                            const std::vector<std::string_view>& texts, int32_t threads) {
    std::vector<int32_t> ids(texts.size());
    runOverShares(
        texts.size(), threads,
        [&](std::size_t begin, std::size_t end, int32_t) {
            visitAhead(
                tokens, texts, end - begin, [begin](std::size_t k) { return begin + k; },
                [&](std::size_t i) { ids[i] = tokens.find(texts[i]); });
        },
        textsPerShare);
    return ids;
}

// Fills repositoryTokens() of both sides: the source's ids are its positions (unless a text
// named twice made them wrong), the target's `targetIds`.
void keepRepositoryTokens(const IdfTexts& idf, bool sourceIdsHold,
                          const std::vector<int32_t>& targetIds, int32_t threads) {
    for (int side : {0, 1}) {
        RepositoryTokens& kept = tokensOfSide(side);
        kept = RepositoryTokens();
        if (side == 0 && !sourceIdsHold) continue;
        const std::vector<std::string_view>& sideTexts = idf.texts[side];
        kept.ids.resize(sideTexts.size());
        kept.hashes.resize(sideTexts.size());
        runOverShares(
            sideTexts.size(), threads,
            [&](std::size_t begin, std::size_t end, int32_t) {
                for (std::size_t i = begin; i < end; ++i) {
                    kept.ids[i] = side == 0 ? static_cast<int32_t>(i) : targetIds[i];
                    kept.hashes[i] = tokenTextHash(sideTexts[i]);
                }
            },
            textsPerShare);
    }
    lastBuild().kept = true;
}

}  // namespace

const TokenDictionary& tokenDictionary() {
    return dictionary();
}

void buildTokenDictionary(const std::string& sourceDirectory, const std::string& targetDirectory,
                          bool keepTokens, int32_t threads) {
    BuildRecord& record = lastBuild();
    TokenDictionary& tokens = dictionary();
    if (record.holds > 0 && record.built) {
        if (record.source == sourceDirectory && record.target == targetDirectory) {
            // Every text of both files is in the table, under the id the build gave it.
            if (keepTokens && !record.kept) {
                const IdfTexts idf(sourceDirectory, targetDirectory);
                keepRepositoryTokens(idf, record.sourceIdsHold,
                                     lookUp(tokens, idf.texts[1], threads), threads);
            }
            return;
        }
        clearEntries();
    }
    const IdfTexts idf(sourceDirectory, targetDirectory);
    const std::vector<std::string_view>& sourceTexts = idf.texts[0];
    const std::vector<std::string_view>& targetTexts = idf.texts[1];
    // Room for both sides at once: growing between them would move every source entry.
    tokens.reserve(tokens.size() + sourceTexts.size() + targetTexts.size());

    // The source's texts, numbered in file order.
    visitAhead(
        tokens, sourceTexts, sourceTexts.size(), [](std::size_t k) { return k; },
        [&](std::size_t i) { tokens.insertOrAssign(sourceTexts[i], static_cast<int32_t>(i)); });
    // A source text named twice takes the later id for both: its first position's id would be
    // wrong, so the source's ids are not offered.
    const bool sourceIdsHold = tokens.size() == sourceTexts.size();

    // The target's texts that the source has, looked up on every thread; then the others
    // entered in file order, numbered on from the source's.
    std::vector<int32_t> targetIds = lookUp(tokens, targetTexts, threads);
    auto counter = static_cast<int32_t>(sourceTexts.size());
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < targetIds.size(); ++i)
        if (targetIds[i] < 0) unknown.push_back(i);
    visitAhead(
        tokens, targetTexts, unknown.size(), [&](std::size_t k) { return unknown[k]; },
        [&](std::size_t i) {
            bool entered = false;
            std::tie(targetIds[i], entered) = tokens.tryEmplace(targetTexts[i], counter);
            if (entered) ++counter;
        });

    record.built = true;
    record.source = sourceDirectory;
    record.target = targetDirectory;
    record.sourceIdsHold = sourceIdsHold;
    record.kept = false;
    for (int side : {0, 1}) tokensOfSide(side) = RepositoryTokens();
    if (keepTokens) keepRepositoryTokens(idf, sourceIdsHold, targetIds, threads);
}

const RepositoryTokens& repositoryTokens(int side) {
    return tokensOfSide(side);
}

// Builds the dictionary armed by buildTokenDictionaryWhenLookedUp, once.
void buildWhenArmed() {
    LookupBuild& lookup = lookupBuild();
    if (lookup.armed.load(std::memory_order_acquire)) {
        std::call_once(*lookup.once, [&lookup] {
            buildTokenDictionary(lookup.source, lookup.target, false, lookup.threads);
        });
    }
}

int32_t tokenId(std::string_view text) {
    buildWhenArmed();
    return dictionary().tryEmplace(text, 0).first;
}

void prefetchTokenId(std::string_view text) {
    dictionary().prefetch(text);
}

int32_t knownTokenId(std::string_view text) {
    buildWhenArmed();
    return std::max(dictionary().find(text), 0);
}

void clearTokenDictionary() {
    if (lastBuild().holds > 0) return;
    disarmLookupBuild();
    clearEntries();
}

void buildTokenDictionaryWhenLookedUp(const std::string& sourceDirectory,
                                      const std::string& targetDirectory, int32_t threads) {
    LookupBuild& lookup = lookupBuild();
    lookup.source = sourceDirectory;
    lookup.target = targetDirectory;
    lookup.threads = threads;
    lookup.once = std::make_unique<std::once_flag>();
    lookup.armed.store(true, std::memory_order_release);
}

bool tokenDictionaryHeld() {
    return lastBuild().holds > 0;
}

bool tokenDictionaryHolds(const std::string& sourceDirectory, const std::string& targetDirectory) {
    const BuildRecord& record = lastBuild();
    return record.built && record.source == sourceDirectory && record.target == targetDirectory;
}

TokenDictionaryHold::TokenDictionaryHold() {
    ++lastBuild().holds;
}

TokenDictionaryHold::~TokenDictionaryHold() {
    if (--lastBuild().holds > 0) return;
    disarmLookupBuild();
    clearEntries();
    forgetKeptTokenNumbering();
}

}  // namespace lodmatch
