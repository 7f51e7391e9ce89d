#include "builder/repository_layout.h"

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "base/failure.h"
#include "builder/tokenizer.h"
#include "repository/record_file_writer.h"
#include "repository/repository_format.h"
#include "repository/repository_records.h"
#include "repository/repository_writer.h"

namespace lodmatch {
namespace {

constexpr double kindShare = 0.95;

// Tokens of the kind-0 values, interned, with each token's document frequency.
struct TokenTable {
    HashMap<std::string, int32_t> ids;
    std::vector<std::string> texts;
    std::vector<uint32_t> documentFrequency;
    std::vector<int32_t> lastItem;  // the last item counted in documentFrequency
    // Token ids of each tokenised value term: [start, end) in `tokenIds`.
    HashMap<int32_t, std::pair<int64_t, int64_t>> ofTerm;
    std::vector<int32_t> tokenIds;

    std::span<const int32_t> tokensOf(int32_t term, std::string_view text) {
        auto found = ofTerm.find(term);
        if (found == ofTerm.end()) {
            scratch.clear();
            tokenize(text, scratch);
            const auto start = static_cast<int64_t>(tokenIds.size());
            for (std::string& token : scratch) tokenIds.push_back(intern(std::move(token)));
            found =
                ofTerm.emplace(term, std::make_pair(start, static_cast<int64_t>(tokenIds.size())))
                    .first;
        }
        return {tokenIds.data() + found->second.first,
                static_cast<std::size_t>(found->second.second - found->second.first)};
    }

    int32_t intern(std::string token) {
        auto [it, added] = ids.try_emplace(token, static_cast<int32_t>(texts.size()));
        if (added) {
            texts.push_back(std::move(token));
            documentFrequency.push_back(0);
            lastItem.push_back(-1);
        }
        return it->second;
    }

    std::vector<std::string> scratch;
};

struct PredicateStats {
    int64_t values = 0;
    int64_t integers = 0;
    int64_t decimals = 0;
    int64_t iris = 0;
    int64_t typed = 0;
    int64_t characters = 0;
    int32_t items = 0;
    int32_t lastItem = -1;
    HashSet<std::string_view> distinct;
    int32_t kind = 0;
};

std::vector<PredicateStats> predicateStatistics(const RdfGraph& graph, const ItemValues& values) {
    std::vector<PredicateStats> stats(values.predicateNames.size());
    for (std::size_t item = 0; item < values.items.size(); ++item) {
        for (int64_t v = values.offsets[item]; v < values.offsets[item + 1]; ++v) {
            const ItemValue& value = values.values[static_cast<std::size_t>(v)];
            PredicateStats& s = stats[static_cast<std::size_t>(value.predicate)];
            const TermInfo& term = graph.term(value.term);
            ++s.values;
            if (term.type == RdfTermType::iri) {
                ++s.iris;
            } else if (term.literalClass == LiteralClass::integer) {
                ++s.integers;
            } else if (term.literalClass == LiteralClass::decimal) {
                ++s.decimals;
            } else if (term.literalClass == LiteralClass::typed) {
                ++s.typed;
            }
            s.characters += static_cast<int64_t>(characterCount(term.text));
            s.distinct.insert(term.text);
            if (s.lastItem != static_cast<int32_t>(item)) {
                s.lastItem = static_cast<int32_t>(item);
                ++s.items;
            }
        }
    }
    for (PredicateStats& s : stats) {
        s.kind = predicateKind(s.values, s.integers, s.decimals, s.iris, s.typed);
    }
    return stats;
}

// Ranks every token by rarity: lowest document frequency first, ties by text.
std::vector<int32_t> rarityRanks(const TokenTable& table) {
    std::vector<int32_t> order(table.texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const auto fa = table.documentFrequency[static_cast<std::size_t>(a)];
        const auto fb = table.documentFrequency[static_cast<std::size_t>(b)];
        if (fa != fb) return fa < fb;
        return table.texts[static_cast<std::size_t>(a)] < table.texts[static_cast<std::size_t>(b)];
    });
    std::vector<int32_t> rank(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        rank[static_cast<std::size_t>(order[i])] = static_cast<int32_t>(i);
    return rank;
}

// The distinct tokens of a value, rarest first, into `out`.
void byRarity(std::span<const int32_t> tokens, const std::vector<int32_t>& rank,
              std::vector<int32_t>& out) {
    out.assign(tokens.begin(), tokens.end());
    std::sort(out.begin(), out.end(), [&](int32_t a, int32_t b) {
        return rank[static_cast<std::size_t>(a)] < rank[static_cast<std::size_t>(b)];
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Value lists and posting lists of one token index, built item by item.
class TokenIndexBuilder {
  public:
    explicit TokenIndexBuilder(std::size_t predicates)
        : valueOrder_(predicates), postings_(predicates) {}

    // Records that `item` has `token` in kind-0 predicate `predicate`.
    void add(int32_t predicate, int32_t token, int32_t item) {
        auto& lists = postings_[static_cast<std::size_t>(predicate)];
        auto [it, added] = lists.try_emplace(token);
        if (added) valueOrder_[static_cast<std::size_t>(predicate)].push_back(token);
        if (it->second.empty() || it->second.back() != item) it->second.push_back(item);
    }

    TokenIndex finish(const std::vector<PredicateStats>& stats,
                      const std::vector<std::vector<std::string>>& textLists,
                      const TokenTable& tokens) const {
        TokenIndex index;
        for (std::size_t p = 0; p < stats.size(); ++p) {
            std::vector<PostingList> postings;
            std::vector<std::string> values;
            if (stats[p].kind == 0) {
                for (int32_t token : valueOrder_[p]) {
                    const std::string& text = tokens.texts[static_cast<std::size_t>(token)];
                    values.push_back(text);
                    postings.push_back({text, postings_[p].at(token)});
                }
            } else {
                values = textLists[p];
            }
            index.valueLists.push_back(std::move(values));
            index.postings.push_back(std::move(postings));
        }
        return index;
    }

  private:
    std::vector<std::vector<int32_t>> valueOrder_;
    std::vector<HashMap<int32_t, std::vector<int32_t>>> postings_;
};

}  // namespace

int32_t predicateKind(int64_t values, int64_t integers, int64_t decimals, int64_t iris,
                      int64_t typed) {
    if (values == 0) return 0;
    const double needed = kindShare * static_cast<double>(values);
    if (static_cast<double>(integers) >= needed) return 1;
    if (static_cast<double>(integers + decimals) >= needed) return 2;
    if (static_cast<double>(iris) >= needed) return 3;
    if (static_cast<double>(typed) >= needed) return 4;
    return 0;
}

BuildSummary writeRepositoryFiles(const RdfGraph& graph, const ItemValues& values,
                                  const std::vector<int32_t>& prefixes,
                                  const std::string& directory) {
    std::error_code error;
    std::filesystem::create_directories(repositoryFilePath(directory, indexDirectoryName), error);
    if (error) failData("", directory, "cannot create directory: " + error.message());

    const std::vector<PredicateStats> stats = predicateStatistics(graph, values);
    const std::size_t itemCount = values.items.size();
    const std::size_t predicateCount = stats.size();

    // Tokens and document frequencies of the kind-0 values.
    TokenTable tokens;
    for (std::size_t item = 0; item < itemCount; ++item) {
        for (int64_t v = values.offsets[item]; v < values.offsets[item + 1]; ++v) {
            const ItemValue& value = values.values[static_cast<std::size_t>(v)];
            if (stats[static_cast<std::size_t>(value.predicate)].kind != 0) continue;
            for (int32_t token : tokens.tokensOf(value.term, graph.term(value.term).text)) {
                auto& last = tokens.lastItem[static_cast<std::size_t>(token)];
                if (last == static_cast<int32_t>(item)) continue;
                last = static_cast<int32_t>(item);
                ++tokens.documentFrequency[static_cast<std::size_t>(token)];
            }
        }
    }

    // Subject records, streamed; token indexes and value texts gathered on the way.
    const std::vector<int32_t> rank = rarityRanks(tokens);
    TokenIndexBuilder plain(predicateCount);
    std::vector<TokenIndexBuilder> prefixed(prefixes.size(), TokenIndexBuilder(predicateCount));
    std::vector<std::vector<std::string>> textLists(predicateCount);
    std::vector<HashSet<std::string_view>> textSeen(predicateCount);
    RecordFileWriter subjects(repositoryFilePath(directory, subjectFileName),
                              repositoryIndexPath(directory, subjectFileName));
    int32_t largestWeight = 0;
    std::vector<std::size_t> order;
    std::vector<uint32_t> frequency(tokens.texts.size(), 0);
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
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return values.values[a].predicate < values.values[b].predicate;
        });
        uint32_t blocks = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            blocks += i == 0 ||
                      values.values[order[i]].predicate != values.values[order[i - 1]].predicate;
        }

        record.clear();
        appendSubjectHeader(record, itemId, graph.term(term).text,
                            static_cast<uint32_t>(graph.degree(term)), blocks);
        itemTokens.clear();
        for (std::size_t i = 0; i < order.size(); ++i) {
            const ItemValue& value = values.values[order[i]];
            const auto p = static_cast<std::size_t>(value.predicate);
            if (i == 0 || value.predicate != values.values[order[i - 1]].predicate) {
                std::size_t count = 1;
                while (i + count < order.size() &&
                       values.values[order[i + count]].predicate == value.predicate) {
                    ++count;
                }
                appendPredicateHeader(record, value.predicate, static_cast<uint32_t>(count));
            }
            const std::string_view text = graph.term(value.term).text;
            if (stats[p].kind != 0) {
                appendValueHeader(record, text, 0);
                if (textSeen[p].insert(text).second) textLists[p].emplace_back(text);
                continue;
            }
            const std::span<const int32_t> ids = tokens.tokensOf(value.term, text);
            appendValueHeader(record, text, static_cast<uint32_t>(ids.size()));
            for (int32_t token : ids) {
                appendValueToken(record, tokens.texts[static_cast<std::size_t>(token)]);
                if (frequency[static_cast<std::size_t>(token)]++ == 0) itemTokens.push_back(token);
                plain.add(value.predicate, token, itemId);
            }
            byRarity(ids, rank, rarest);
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
            appendTokenFrequency(record, tokens.texts[static_cast<std::size_t>(token)],
                                 frequency[static_cast<std::size_t>(token)]);
            frequency[static_cast<std::size_t>(token)] = 0;
        }
        subjects.add(record);
    }
    subjects.commit();

    writeTokenIndex(directory, -1, plain.finish(stats, textLists, tokens));
    for (std::size_t k = 0; k < prefixes.size(); ++k) {
        writeTokenIndex(directory, prefixes[k], prefixed[k].finish(stats, textLists, tokens));
    }

    std::vector<DocumentFrequency> frequenciesOut;
    frequenciesOut.reserve(tokens.texts.size());
    for (std::size_t t = 0; t < tokens.texts.size(); ++t) {
        frequenciesOut.push_back({tokens.texts[t], tokens.documentFrequency[t]});
    }
    writeIdfFile(repositoryFilePath(directory, idfFileName), frequenciesOut);

    std::vector<PredicateProfile> profiles;
    for (std::size_t p = 0; p < predicateCount; ++p) {
        const PredicateStats& s = stats[p];
        PredicateProfile profile;
        profile.name = values.predicateNames[p];
        profile.id = static_cast<int32_t>(p);
        profile.distinctValueCount = static_cast<int32_t>(s.distinct.size());
        profile.count = s.items;
        profile.length = s.values ? static_cast<float>(static_cast<double>(s.characters) /
                                                       static_cast<double>(s.values))
                                  : 0.0f;
        profile.kind = s.kind;
        profile.coverage =
            static_cast<float>(static_cast<double>(s.items) / static_cast<double>(itemCount));
        profile.distinctValueShare =
            s.values ? static_cast<float>(static_cast<double>(s.distinct.size()) /
                                          static_cast<double>(s.values))
                     : 0.0f;
        profile.rank = profile.coverage * profile.distinctValueShare;
        profiles.push_back(std::move(profile));
    }
    writePredicateProfiles(repositoryFilePath(directory, profileFileName), profiles);

    RepositoryInfo info;
    info.subjectCount = static_cast<int32_t>(itemCount);
    info.predicateCount = static_cast<int32_t>(predicateCount);
    info.tripleCount = static_cast<int32_t>(std::min<std::size_t>(graph.tripleCount(), INT32_MAX));
    info.tokenCount = static_cast<int32_t>(tokens.texts.size());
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
