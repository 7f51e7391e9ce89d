#include "unsupervised/side_reading.h"

#include <algorithm>

#include "base/worker_threads.h"
#include "unsupervised/candidate_generation.h"
#include "unsupervised/comparison_plan.h"
#include "unsupervised/side_exchange.h"

namespace lodmatch {
namespace {

// What one thread gathers from its run of subjects.
struct SharePart {
    PreparedPart prepared;
    SubjectKeys keys;
    std::size_t subjectsWithCodes = 0;
    CodeCounts codeCounts;
    std::vector<DigitShare> digits;
};

// Subjects a thread reads before it estimates the room its whole run will take.
constexpr std::size_t sampleSubjects = 256;

}  // namespace

SideReading readSide(DataSource& repository, const SideRequest& request,
                     const TokenKeyTable& tokenKeys, int32_t threads) {
    PredicateKindMap kinds;
    int32_t typePredicate = -1;
    for (const PredicateProfile& profile : repository.readPredicateProfiles()) {
        kinds[profile.id] = profile.kind == valueKindTokens ? valueKindTokens : valueKindIri;
        if (profile.name == rdfTypeIri) typePredicate = profile.id;
    }
    // A code identifies a subject whatever predicate holds it: data that merges or renames
    // predicates (a surname and a telephone number in one value) keeps the code whole, so the
    // codes of the text predicates no alignment pairs are keys too.
    std::vector<int32_t> codePredicates;
    for (const auto& [predicate, kind] : kinds) {
        const auto& keyed = request.keyPredicates;
        if (kind == valueKindTokens &&
            std::find(keyed.begin(), keyed.end(), predicate) == keyed.end())
            codePredicates.push_back(predicate);
    }
    std::sort(codePredicates.begin(), codePredicates.end());
    const bool classes = request.ontology != nullptr && typePredicate >= 0;
    repository.openSubjects(kinds);
    if (request.tokenIds) repository.openTokenIds(*request.tokenIds);
    const auto count = static_cast<std::size_t>(repository.subjectCount);
    SideReading out;
    if (request.keepEntries) out.entries.resize(count);
    if (classes) out.classes.resize(count);
    std::vector<EntryReader> readers(static_cast<std::size_t>(std::max(threads, 1)));
    std::vector<SharePart> parts(readers.size());
    const DataSource& shared = repository;
    // Under several ranks this rank reads its share of the subjects (see SideRequest::ranks).
    const bool split = !request.ranks.alone() && !request.keepEntries && !classes;
    const IdRange mine = split ? request.ranks.share(static_cast<int64_t>(count))
                               : IdRange{0, static_cast<int64_t>(count)};
    const auto first = static_cast<std::size_t>(mine.begin);
    const auto toRead = static_cast<std::size_t>(mine.size());
    runOverShares(toRead, threads, [&](std::size_t begin, std::size_t end, int32_t share) {
        begin += first;
        end += first;
        EntryReader& reader = readers[static_cast<std::size_t>(share)];
        SharePart& part = parts[static_cast<std::size_t>(share)];
        part.digits.resize(request.digitPredicates.size());
        for (std::size_t i = begin; i < end; ++i) {
            SPOEntry entry = shared.getEntry(static_cast<int32_t>(i), reader);
            if (request.blockingKeys) {
                addBlockingKeys(entry, request.keyPredicates, request.wholePredicates, tokenKeys,
                                part.keys, codePredicates);
            }
            const std::vector<uint64_t> codes =
                codeKeys(entry, request.keyPredicates, request.shortTextPredicates, tokenKeys);
            part.subjectsWithCodes += codes.empty() ? 0 : 1;
            if (request.countCodes) {
                // A code held in both kinds of text has two keys, next to each other.
                for (std::size_t k = 0; k < codes.size(); ++k) {
                    if (k == 0 || codeOfKey(codes[k]) != codeOfKey(codes[k - 1]))
                        ++part.codeCounts[codeOfKey(codes[k])];
                }
            }
            for (std::size_t d = 0; d < request.digitPredicates.size(); ++d)
                part.digits[d].add(entry, request.digitPredicates[d]);
            if (classes) {
                const auto found = entry.strings.find(typePredicate);
                if (found != entry.strings.end())
                    out.classes[i] = declaredClassesOf(*request.ontology, found->second);
            }
            appendPrepared(part.prepared, request.tables, entry, codes, tokenKeys.texts());
            // The first subjects tell how much room the rest will take, so the records are not
            // copied again and again as they grow.
            if (i == begin + sampleSubjects && end - begin > 2 * sampleSubjects) {
                part.prepared.words.reserve(part.prepared.words.size() * (end - begin) /
                                            sampleSubjects * 5 / 4);
                part.prepared.start.reserve(end - begin + 1);
                part.keys.keys.reserve(part.keys.keys.size() * (end - begin) / sampleSubjects * 5 /
                                       4);
                part.keys.start.reserve(end - begin + 1);
            }
            if (request.keepEntries) out.entries[i] = std::move(entry);
        }
    });
    std::vector<PreparedPart> prepared;
    std::vector<SubjectKeys> keys;
    std::vector<CodeCounts> codeCounts;
    out.digits.resize(request.digitPredicates.size());
    for (SharePart& part : parts) {
        prepared.push_back(std::move(part.prepared));
        keys.push_back(std::move(part.keys));
        codeCounts.push_back(std::move(part.codeCounts));
        out.subjectsWithCodes += part.subjectsWithCodes;
        for (std::size_t d = 0; d < part.digits.size(); ++d) out.digits[d].add(part.digits[d]);
        part = SharePart{};
    }
    out.codeCounts = CodeCounts::join(codeCounts, threads);
    if (split) {
        std::vector<PreparedPart> whole;
        whole.push_back(joinPreparedOverRanks(request.ranks, prepared));
        out.prepared = joinPrepared(request.tables, whole);
        if (request.blockingKeys) out.keys = joinKeysOverRanks(request.ranks, keys);
        out.codeCounts = joinCodeCountsOverRanks(request.ranks, out.codeCounts);
        out.subjectsWithCodes = sumOverRanks(request.ranks, out.subjectsWithCodes);
        out.digits = sumOverRanks(request.ranks, out.digits);
        return out;
    }
    out.prepared = joinPrepared(request.tables, prepared);
    if (request.blockingKeys) out.keys = SubjectKeys::join(keys);
    return out;
}

}  // namespace lodmatch
