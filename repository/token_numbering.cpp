#include "repository/token_numbering.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/large_buffer.h"
#include "base/worker_threads.h"
#include "repository/idf_file.h"
#include "repository/repository_format.h"

namespace lodmatch {
namespace {

// Entries a thread takes at least when hashing is shared out.
constexpr std::size_t entriesPerShare = 65536;

// One side's idf texts in file order (views into its file), their hashes, and the entries
// sorted by hash: each key holds the hash in its high half and the entry in its low half.
struct SortedSide {
    ByteBuffer file;
    LargeVector<std::string_view> texts;
    std::vector<uint32_t> hashes;
    LargeVector<uint64_t> keys;

    void read(const std::string& directory) {
        const std::string path = repositoryFilePath(directory, idfFileName);
        file = readRequiredFile(path);
        texts.reserve(static_cast<std::size_t>(idfEntryCount(file, path)));
        visitIdfEntries(file, path,
                        [&](std::string_view token, uint32_t) { texts.push_back(token); });
    }

    void hash(int32_t threads) {
        hashes.resize(texts.size());
        runOverShares(
            texts.size(), threads,
            [&](std::size_t begin, std::size_t end, int32_t) {
                for (std::size_t i = begin; i < end; ++i) hashes[i] = tokenTextHash(texts[i]);
            },
            entriesPerShare);
    }

    // The keys in order of hash, entries of one hash in file order: two stable counting passes
    // over 16 bits of the hash each, the first filling the keys in entry order.
    void sortByHash() {
        constexpr std::size_t digits = std::size_t{1} << 16;
        const std::size_t n = hashes.size();
        LargeVector<uint64_t> low(n);
        keys.resize(n);
        std::vector<std::size_t> next(digits + 1);
        for (uint32_t h : hashes) ++next[(h & 0xffffu) + 1];
        for (std::size_t d = 1; d <= digits; ++d) next[d] += next[d - 1];
        for (std::size_t i = 0; i < n; ++i) {
            low[next[hashes[i] & 0xffffu]++] = uint64_t{hashes[i]} << 32 | i;
        }
        std::fill(next.begin(), next.end(), 0);
        for (uint64_t key : low) ++next[(key >> 48) + 1];
        for (std::size_t d = 1; d <= digits; ++d) next[d] += next[d - 1];
        for (uint64_t key : low) keys[next[key >> 48]++] = key;
    }

    static uint32_t hashOf(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
    std::string_view textOf(uint64_t key) const {
        return texts[static_cast<std::size_t>(key & 0xffffffffu)];
    }
    // Texts are compared in hash order, which is no order in the file: the views of the
    // entries a few keys on, and the texts of the nearer ones, are fetched ahead.
    void prefetchAhead(std::size_t at) const {
        constexpr std::size_t viewsAhead = 16;
        constexpr std::size_t textsAhead = 8;
        if (at + viewsAhead < keys.size()) {
            __builtin_prefetch(
                &texts[static_cast<std::size_t>(keys[at + viewsAhead] & 0xffffffffu)]);
        }
        if (at + textsAhead < keys.size()) __builtin_prefetch(textOf(keys[at + textsAhead]).data());
    }
    // The end of the run of keys with the hash of keys[from].
    std::size_t runEnd(std::size_t from) const {
        std::size_t end = from + 1;
        while (end < keys.size() && hashOf(keys[end]) == hashOf(keys[from])) ++end;
        return end;
    }
    // Whether two entries hold the same text (only entries of equal hash can).
    bool namesATokenTwice() const {
        for (std::size_t from = 0; from < keys.size();) {
            const std::size_t end = runEnd(from);
            for (std::size_t a = from; a < end; ++a) {
                for (std::size_t b = a + 1; b < end; ++b) {
                    if (textOf(keys[a]) == textOf(keys[b])) return true;
                }
            }
            from = end;
        }
        return false;
    }
};

// The numbering kept while a hold lives, and the repositories it numbers.
struct KeptNumbering {
    std::string source;
    std::string target;
    std::shared_ptr<const TokenNumbering> numbering;
};

KeptNumbering& keptNumbering() {
    static KeptNumbering kept;
    return kept;
}

std::shared_ptr<const TokenNumbering> numberByHash(const std::string& sourceDirectory,
                                                   const std::string& targetDirectory,
                                                   int32_t threads) {
    SortedSide sides[2];
    sides[0].read(sourceDirectory);
    sides[1].read(targetDirectory);
    for (SortedSide& side : sides) side.hash(threads);
    runOverShares(
        2, threads,
        [&](std::size_t begin, std::size_t end, int32_t) {
            for (std::size_t side = begin; side < end; ++side) sides[side].sortByHash();
        },
        1);
    bool twice[2] = {false, false};
    runOverShares(
        2, threads,
        [&](std::size_t begin, std::size_t end, int32_t) {
            for (std::size_t side = begin; side < end; ++side) {
                twice[side] = sides[side].namesATokenTwice();
            }
        },
        1);
    if (twice[0] || twice[1]) return nullptr;

    const SortedSide& source = sides[0];
    const SortedSide& target = sides[1];
    // The target entries the source holds get the source's position; -1 marks the others. The
    // target's keys are shared out between threads, each share from the start of a hash's run.
    std::vector<int32_t> targetIds(target.texts.size(), -1);
    runOverShares(
        target.keys.size(), threads,
        [&](std::size_t begin, std::size_t end, int32_t) {
            const auto runStart = [&](std::size_t at) {
                while (at > 0 && at < target.keys.size() &&
                       SortedSide::hashOf(target.keys[at - 1]) ==
                           SortedSide::hashOf(target.keys[at])) {
                    ++at;
                }
                return at;
            };
            const std::size_t from = runStart(begin);
            const std::size_t to = runStart(end);
            if (from >= to) return;
            std::size_t s = static_cast<std::size_t>(
                std::lower_bound(source.keys.begin(), source.keys.end(),
                                 uint64_t{SortedSide::hashOf(target.keys[from])} << 32) -
                source.keys.begin());
            for (std::size_t t = from; t < to;) {
                target.prefetchAhead(t);
                source.prefetchAhead(s);
                const uint32_t hash = SortedSide::hashOf(target.keys[t]);
                const std::size_t targetEnd = target.runEnd(t);
                while (s < source.keys.size() && SortedSide::hashOf(source.keys[s]) < hash) ++s;
                if (s < source.keys.size() && SortedSide::hashOf(source.keys[s]) == hash) {
                    const std::size_t sourceEnd = source.runEnd(s);
                    for (std::size_t a = t; a < targetEnd; ++a) {
                        for (std::size_t b = s; b < sourceEnd; ++b) {
                            if (target.textOf(target.keys[a]) == source.textOf(source.keys[b])) {
                                targetIds[target.keys[a] & 0xffffffffu] =
                                    static_cast<int32_t>(source.keys[b] & 0xffffffffu);
                                break;
                            }
                        }
                    }
                }
                t = targetEnd;
            }
        },
        entriesPerShare);

    auto numbering = std::make_shared<TokenNumbering>();
    // The target's new texts are numbered on from the source's, in file order.
    auto next = static_cast<int64_t>(source.texts.size());
    for (int32_t& id : targetIds) {
        if (id < 0) id = static_cast<int32_t>(next++);
    }
    numbering->idCount = next;
    numbering->sides[0].ids.resize(source.texts.size());
    for (std::size_t i = 0; i < source.texts.size(); ++i) {
        numbering->sides[0].ids[i] = static_cast<int32_t>(i);
    }
    numbering->sides[0].hashes = std::move(sides[0].hashes);
    numbering->sides[1].ids = std::move(targetIds);
    numbering->sides[1].hashes = std::move(sides[1].hashes);
    return numbering;
}

}  // namespace

std::shared_ptr<const TokenNumbering> numberTokensByHash(const std::string& sourceDirectory,
                                                         const std::string& targetDirectory,
                                                         int32_t threads) {
    KeptNumbering& kept = keptNumbering();
    if (kept.numbering && kept.source == sourceDirectory && kept.target == targetDirectory) {
        return kept.numbering;
    }
    forgetKeptTokenNumbering();
    std::shared_ptr<const TokenNumbering> numbering =
        numberByHash(sourceDirectory, targetDirectory, threads);
    if (tokenDictionaryHeld()) kept = {sourceDirectory, targetDirectory, numbering};
    return numbering;
}

std::shared_ptr<const TokenNumbering> numberTokensForJob(const std::string& sourceDirectory,
                                                         const std::string& targetDirectory,
                                                         int32_t threads, bool keepTokens) {
    std::shared_ptr<const TokenNumbering> numbering;
    if (!tokenDictionaryHolds(sourceDirectory, targetDirectory)) {
        numbering = numberTokensByHash(sourceDirectory, targetDirectory, threads);
    }
    if (numbering) {
        buildTokenDictionaryWhenLookedUp(sourceDirectory, targetDirectory, threads);
    } else {
        buildTokenDictionary(sourceDirectory, targetDirectory, keepTokens, threads);
    }
    return numbering;
}

std::vector<std::string> numberedTokenTexts(const TokenNumbering& numbering,
                                            const std::string& sourceDirectory,
                                            const std::string& targetDirectory) {
    std::vector<std::string> texts(static_cast<std::size_t>(numbering.idCount));
    SortedSide sides[2];
    sides[0].read(sourceDirectory);
    sides[1].read(targetDirectory);
    for (int side : {0, 1}) {
        const std::vector<int32_t>& ids = numbering.sides[side].ids;
        const auto& sideTexts = sides[side].texts;
        if (ids.size() != sideTexts.size())
            failData("", side == 0 ? sourceDirectory : targetDirectory, "idf file changed");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::string& text = texts[static_cast<std::size_t>(ids[i])];
            if (text.empty()) text = sideTexts[i];
        }
    }
    return texts;
}

void forgetKeptTokenNumbering() {
    keptNumbering() = KeptNumbering();
}

}  // namespace lodmatch
