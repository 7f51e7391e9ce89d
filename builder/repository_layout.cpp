/*
 * Writes the files of a repository from the graph and the collected item values, in two passes
 * over the items. The first pass splits the text values into tokens, counts them and works out how
 * much room each token index needs; the second streams one subject record and one token id record
 * per item and fills the indexes. The second pass relies on the first having seen every token,
 * since the rarity ranks and the counting array are sized and computed in between. Indexes, token
 * frequencies, predicate profiles and the repository's totals follow once all items are done.
 */
#include "builder/repository_layout.h"

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "base/failure.h"
#include "base/hash_map.h"
#include "builder/predicate_statistics.h"
#include "builder/token_index_builder.h"
#include "builder/token_table.h"
#include "repository/record_file_writer.h"
#include "repository/repository_format.h"
#include "repository/repository_records.h"
#include "repository/repository_writer.h"

namespace lodmatch {
namespace {

// The share of a predicate's values that must fit a kind before the predicate gets it, which
// leaves room for a few odd values.
constexpr double kindShare = 0.95;

// The distinct tokens of a value, rarest first, into `out`.
void byRarity(std::span<const int32_t> tokens, const SpillVector<int32_t>& rank,
              std::vector<int32_t>& out) {
    out.assign(tokens.begin(), tokens.end());
    // Sorting must come first because std::unique removes only equal neighbours.
    std::sort(out.begin(), out.end(), [&](int32_t a, int32_t b) {
        return rank[static_cast<std::size_t>(a)] < rank[static_cast<std::size_t>(b)];
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace

// Tests the kinds from narrow to wide, so the first that fits wins. With 100 values, 95 are
// needed: 96 integers give 1, while 94 integers and 6 decimals miss the first test but reach 100
// together and give 2. When nothing reaches the share the result is 0, the kind whose values are
// split into tokens.
int32_t predicateKind(int64_t values, int64_t integers, int64_t decimals, int64_t iris,
                      int64_t typed) {
    // Without this, no values would mean a needed count of 0, and the test for integers would
    // succeed.
    if (values == 0) return 0;
    const double needed = kindShare * static_cast<double>(values);
    if (static_cast<double>(integers) >= needed) return 1;
    if (static_cast<double>(integers + decimals) >= needed) return 2;
    if (static_cast<double>(iris) >= needed) return 3;
    if (static_cast<double>(typed) >= needed) return 4;
    return 0;
}

// Expects at least one item, as the coverage below divides by the number of items; buildInScope
// refuses an empty set beforehand. `directory` is the temporary one, so a failure part way leaves
// the output untouched.
BuildSummary writeRepositoryFiles(const RdfGraph& graph, const ItemValues& values,
                                  const std::vector<int32_t>& prefixes,
                                  const std::string& directory) {
    std::error_code error;
    // Creating the index directory also creates the missing folders above it.
    std::filesystem::create_directories(repositoryFilePath(directory, indexDirectoryName), error);
    if (error) failData("", directory, "cannot create directory: " + error.message());

    const std::vector<PredicateStats> stats = predicateStatistics(graph, values);
    const std::size_t itemCount = values.items.size();
    const std::size_t predicateCount = stats.size();

    // Tokens and document frequencies of the kind-0 values, and bounds on how many entries
    // each predicate gives each token index (one a token of a value, plus one a value).
    TokenTable tokens(graph.termIndexCount());
    std::vector<std::size_t> plainEntries(predicateCount, 0);
    std::vector<std::vector<std::size_t>> prefixEntries(prefixes.size(), plainEntries);
    for (std::size_t item = 0; item < itemCount; ++item) {
        // The values of an item lie from offsets[item] up to, but not including, offsets[item +
        // 1], so `offsets` holds one entry more than there are items.
        for (int64_t v = values.offsets[item]; v < values.offsets[item + 1]; ++v) {
            const ItemValue& value = values.values[static_cast<std::size_t>(v)];
            const auto p = static_cast<std::size_t>(value.predicate);
            // Predicates of another kind have no tokens at all: they add nothing to the
            // frequencies or the indexes. The second pass makes the same choice, so it asks for no
            // token unseen here.
            if (stats[p].kind != 0) continue;
            const std::span<const int32_t> ids =
                tokens.tokensOf(graph.termIndex(value.term), graph.term(value.term).text);
            for (int32_t token : ids) tokens.countInItem(token, static_cast<int32_t>(item));
            plainEntries[p] += ids.size() + 1;
            for (std::size_t k = 0; k < prefixes.size(); ++k) {
                // A value of 4 tokens adds 5 to the plain bound and, for prefixes 1, 2 and 3, adds
                // 2, 3 and 4. The inner max matters because a negative length cast to size_t would
                // become huge.
                prefixEntries[k][p] +=
                    std::min(ids.size(), static_cast<std::size_t>(std::max(prefixes[k], 0))) + 1;
            }
        }
    }

    // Subject records, streamed; token indexes and value texts gathered on the way.
    const SpillVector<int32_t> rank = tokens.rarityRanks();
    TokenIndexBuilder plain(predicateCount, tokens.size());
    std::vector<TokenIndexBuilder> prefixed(prefixes.size(),
                                            TokenIndexBuilder(predicateCount, tokens.size()));
    // Room for each predicate is reserved from the bounds of the first pass, before the first
    // entry is added.
    for (std::size_t p = 0; p < predicateCount; ++p) {
        plain.reserve(static_cast<int32_t>(p), plainEntries[p]);
        for (std::size_t k = 0; k < prefixes.size(); ++k) {
            prefixed[k].reserve(static_cast<int32_t>(p), prefixEntries[k][p]);
        }
    }
    RecordFileWriter subjects(repositoryFilePath(directory, subjectFileName),
                              repositoryIndexPath(directory, subjectFileName));
    RecordFileWriter tokenIds(repositoryFilePath(directory, tokenIdFileName),
                              repositoryIndexPath(directory, tokenIdFileName));
    std::vector<int32_t> recordTokens;  // the ids of the tokens the record holds, in order
    int32_t largestWeight = 0;
    std::vector<std::size_t> order;
    // One counter per token, shared by all items. It must be all zero at the start of each item,
    // which the loop over itemTokens below restores.
    SpillVector<uint32_t> frequency(tokens.size(), 0);
    std::vector<int32_t> itemTokens;  // the item's tokens in order of first occurrence
    std::vector<int32_t> rarest;
    ByteBuffer record;
    for (std::size_t item = 0; item < itemCount; ++item) {
        const auto itemId = static_cast<int32_t>(item);
        const int32_t term = values.items[item];
        largestWeight = std::max(largestWeight, graph.degree(term));

        // Predicate blocks in ascending predicate id, values in order.
        order.resize(static_cast<std::size_t>(values.offsets[item + 1] - values.offsets[item]));
        std::iota(order.begin(), order.end(), static_cast<std::size_t>(values.offsets[item]));
        // Positions are sorted rather than the values, and the sort is stable so that values of
        // the same predicate keep their order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return values.values[a].predicate < values.values[b].predicate;
        });
        // The header comes before the blocks in the record, so they are counted ahead. Predicates
        // 0, 0, 2 give 2: one for the first value and one for the change to 2.
        uint32_t blocks = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            blocks += i == 0 ||
                      values.values[order[i]].predicate != values.values[order[i - 1]].predicate;
        }

        record.clear();
        appendSubjectHeader(record, itemId, graph.term(term).text,
                            static_cast<uint32_t>(graph.degree(term)), blocks);
        itemTokens.clear();
        recordTokens.clear();
        for (std::size_t i = 0; i < order.size(); ++i) {
            const ItemValue& value = values.values[order[i]];
            const auto p = static_cast<std::size_t>(value.predicate);
            if (i == 0 || value.predicate != values.values[order[i - 1]].predicate) {
                // The block's header holds its number of values, so the run of equal predicates is
                // measured before its first value is written.
                std::size_t count = 1;
                while (i + count < order.size() &&
                       values.values[order[i + count]].predicate == value.predicate) {
                    ++count;
                }
                appendPredicateHeader(record, value.predicate, static_cast<uint32_t>(count));
            }
            const std::string_view text = graph.term(value.term).text;
            if (stats[p].kind != 0) {
                // Values of the other kinds are stored as text with a token count of 0, and skip
                // the indexes.
                appendValueHeader(record, text, 0);
                continue;
            }
            const std::span<const int32_t> ids = tokens.tokensOf(graph.termIndex(value.term), text);
            appendValueHeader(record, text, static_cast<uint32_t>(ids.size()));
            for (int32_t token : ids) {
                appendValueToken(record, tokens.text(token));
                recordTokens.push_back(token);
                // The old count is tested before it is raised, so a token joins itemTokens at its
                // first occurrence only. For the tokens a, b, a the list is a, b and the counts
                // are 2 and 1.
                if (frequency[static_cast<std::size_t>(token)]++ == 0) itemTokens.push_back(token);
                // The plain index gets an entry for each occurrence, repeats included, while the
                // prefix indexes below work from the distinct tokens in `rarest`.
                plain.add(value.predicate, token, itemId);
            }
            byRarity(ids, rank, rarest);
            // A prefix index of length k holds only the k rarest tokens of a value. Four distinct
            // tokens with prefixes 1, 2 and 3 add 1, 2 and 3 entries; a value with a single token
            // adds one to each.
            for (std::size_t k = 0; k < prefixes.size(); ++k) {
                const auto count =
                    std::min(rarest.size(), static_cast<std::size_t>(std::max(prefixes[k], 0)));
                for (std::size_t r = 0; r < count; ++r) {
                    prefixed[k].add(value.predicate, rarest[r], itemId);
                }
            }
        }
        appendTokenCount(record, static_cast<uint32_t>(itemTokens.size()));
        for (int32_t token : itemTokens) {
            appendTokenFrequency(record, tokens.text(token),
                                 frequency[static_cast<std::size_t>(token)]);
            // Resetting just the tokens this item used avoids clearing the whole array for each
            // item.
            frequency[static_cast<std::size_t>(token)] = 0;
        }
        subjects.add(record);
        // The item's distinct tokens follow those of its values, the same order in which their
        // texts were appended to the subject record. The two records must stay in step.
        recordTokens.insert(recordTokens.end(), itemTokens.begin(), itemTokens.end());
        // The buffer is reused for the second record, so the subject record has to be handed over
        // before this.
        record.clear();
        appendTokenIdRecord(record, itemId, recordTokens);
        tokenIds.add(record);
    }
    subjects.commit();
    tokenIds.commit();

    // -1 marks the index over all tokens; the others are written with their prefix length.
    plain.write(directory, -1, stats, graph, tokens);
    for (std::size_t k = 0; k < prefixes.size(); ++k) {
        prefixed[k].write(directory, prefixes[k], stats, graph, tokens);
    }

    writeIdfFile(repositoryFilePath(directory, idfFileName), static_cast<int32_t>(tokens.size()),
                 [&](int32_t token) {
                     return std::pair<std::string_view, uint32_t>(tokens.text(token),
                                                                  tokens.documentFrequency(token));
                 });

    // Profiles are listed by predicate id, the same position that `stats` and `predicateNames`
    // use.
    std::vector<PredicateProfile> profiles;
    for (std::size_t p = 0; p < predicateCount; ++p) {
        const PredicateStats& s = stats[p];
        PredicateProfile profile;
        profile.name = values.predicateNames[p];
        profile.id = static_cast<int32_t>(p);
        profile.distinctValueCount = static_cast<int32_t>(s.distinctTerms.size());
        profile.count = s.items;
        // A predicate without values gets a length of 0, and a share of 0 below, instead of a
        // division by zero.
        profile.length = s.values ? static_cast<float>(static_cast<double>(s.characters) /
                                                       static_cast<double>(s.values))
                                  : 0.0f;
        profile.kind = s.kind;
        profile.coverage =
            static_cast<float>(static_cast<double>(s.items) / static_cast<double>(itemCount));
        profile.distinctValueShare =
            s.values ? static_cast<float>(static_cast<double>(s.distinctTerms.size()) /
                                          static_cast<double>(s.values))
                     : 0.0f;
        // High only for predicates that are both common and varied. One found in 8 of 10 items
        // with 5 distinct among 10 values gets 0.8 * 0.5 = 0.4.
        profile.rank = profile.coverage * profile.distinctValueShare;
        profiles.push_back(std::move(profile));
    }
    writePredicateProfiles(repositoryFilePath(directory, profileFileName), profiles);

    RepositoryInfo info;
    info.subjectCount = static_cast<int32_t>(itemCount);
    info.predicateCount = static_cast<int32_t>(predicateCount);
    // The info file's field has 32 bits, so larger counts are capped at INT32_MAX; the summary
    // below reports the full number.
    info.tripleCount = static_cast<int32_t>(std::min<std::size_t>(graph.tripleCount(), INT32_MAX));
    info.tokenCount = static_cast<int32_t>(tokens.size());
    // One more than the largest degree among the items, but at least 2: a largest degree of 7
    // gives 8, and 0 gives 2.
    info.weightBase = std::max(largestWeight + 1, 2);
    writeRepositoryInfo(directory, info);

    BuildSummary summary;
    summary.items = info.subjectCount;
    summary.predicates = info.predicateCount;
    summary.triples = static_cast<int64_t>(graph.tripleCount());
    summary.tokens = info.tokenCount;
    return summary;
}

}  // namespace lodmatch
