// Pairs per second of every similarity function, optimised (the function table) against the
// straightforward formulation (tests/support/reference_similarity), on one-value subjects:
// names of 10 to 40 characters with 2 to 12 tokens drawn from a 300-word vocabulary, fixed
// seed. Arguments: function number 0..9.
//   Table/function:N       similarityTable[N]
//   Reference/function:N   reference::similarity(N, ...)
// And the character measures on long values (65 to 300 characters, words of a small
// vocabulary; half the pairs one a lightly edited copy of the other), the word-block kernels
// against the plain forms that served such values before:
//   LongValues/measure:K        K = 0 edit distance, 1 Jaro-Winkler, 2 longest common run
//   LongValuesPlain/measure:K   two-row programme, window scan, every diagonal
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "repository/repository_info.h"
#include "similarity/similarity_table.h"
#include "similarity/string_measures.h"
#include "tests/support/reference_similarity.h"

namespace lodmatch {
namespace {

// Times similarity code on generated data, one pair per iteration. Two data sets, short entries
// with a repository and long character sequences, are built once on first use and then only read.
// Each benchmark fetches its data before its timing loop, so building is not measured, and steps
// through the pairs cyclically. Both sides of a comparison get the same pairs in the same order,
// so their rates can be set against each other. Each data set starts its own generator from this
// seed, so neither depends on whether the other was built first.
constexpr uint32_t seed = 1902741074;
constexpr std::size_t entryCount = 512;

// Sources and targets hold entryCount entries each, and the one repository is passed for both
// sides of a comparison. An entry's token numbers are also the keys of that repository's idfTable,
// so the two must be built from the same word list.
struct Workload {
    std::unique_ptr<DataSource> repository;
    std::vector<SPOEntry> sources;
    std::vector<SPOEntry> targets;
};

// Builds entries whose value is 2-12 words (about 10-40 characters for short words, more for
// long ones) over a small vocabulary, so pairs share tokens and characters as real names do.
SPOEntry makeEntry(std::mt19937& generator, const std::vector<std::string>& words) {
    // The words must not be empty: the upper bound of the pick would be -1, below its lower bound.
    std::uniform_int_distribution<int> tokenCount(2, 12);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(words.size()) - 1);
    SPOEntry entry;
    std::string text;
    std::vector<int32_t> tokens;
    for (int i = tokenCount(generator); i > 0; --i) {
        const int word = pick(generator);
        if (!text.empty()) text += ' ';
        text += words[static_cast<std::size_t>(word)];
        tokens.push_back(word);
        // The weight follows the countdown, not the word: with four tokens i runs 4, 3, 2, 1 and
        // gives 1/2, 1, 1/3, 1/2. A word drawn twice keeps the weight of its last draw, though its
        // number is in the token list twice.
        entry.termFrequencies[word] = 1.0f / static_cast<float>(1 + i % 3);
    }
    // Only the text is cut, possibly inside a word; the token list keeps the words that fell off.
    if (text.size() > 40) text.resize(40);
    entry.strings[0] = {text};
    entry.tokenLists[0] = {tokens};
    entry.numbers[0] = {static_cast<float>(generator() % 2000)};
    return entry;
}

const Workload& workload() {
    // A function-local static: the first benchmark to call this pays for the building, later calls
    // get the same object.
    static const Workload data = [] {
        Workload w;
        const std::string directory = "/tmp/lodmatch-similarity-bench";
        // The directory has to exist before the info is written into it, and the info is written
        // before the data source is constructed on that directory.
        std::filesystem::create_directories(directory);
        writeRepositoryInfo(directory, {1, 0, 0, 0, 2});
        w.repository = std::make_unique<DataSource>(directory);
        std::mt19937 generator(seed);
        std::vector<std::string> words;
        std::uniform_int_distribution<int> letter('a', 'h');
        std::uniform_int_distribution<int> length(2, 7);
        for (int i = 0; i < 300; ++i) {
            std::string word;
            for (int l = length(generator); l > 0; --l)
                word += static_cast<char>(letter(generator));
            words.push_back(word);
            // Keyed by the word's index, the number makeEntry uses as its token. Values run from 0
            // to 16/17; word 20, for example, gets 3/17.
            w.repository->idfTable[i] = static_cast<float>(i % 17) / 17.0f;
        }
        for (std::size_t i = 0; i < entryCount; ++i) {
            w.sources.push_back(makeEntry(generator, words));
            w.targets.push_back(makeEntry(generator, words));
        }
        return w;
    }();
    return data;
}

void Table(benchmark::State& state) {
    const Workload& w = workload();
    const SimilarityFunction function = similarityTable[static_cast<std::size_t>(state.range(0))];
    std::size_t i = 0;
    for (auto _ : state) {
        // Since 7 and 512 share no factor, i * 7 modulo 512 reaches every target once per round of
        // 512: source 100 meets target 700 - 512 = 188. Changing entryCount to a multiple of 7
        // would leave most targets unused. DoNotOptimize keeps the compiler from dropping a call
        // whose result is not used.
        benchmark::DoNotOptimize(function(*w.repository, *w.repository, w.sources[i],
                                          w.targets[(i * 7) % entryCount], 0, 0));
        i = (i + 1) % entryCount;
    }
    // One item is one pair, so the reported items per second are pairs per second.
    state.SetItemsProcessed(state.iterations());
}

void Reference(benchmark::State& state) {
    const Workload& w = workload();
    const auto function = static_cast<int32_t>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        // The target index must stay the same formula as in Table, or the two would time different
        // pairs.
        benchmark::DoNotOptimize(reference::similarity(function, *w.repository, *w.repository,
                                                       w.sources[i],
                                                       w.targets[(i * 7) % entryCount], 0, 0));
        i = (i + 1) % entryCount;
    }
    state.SetItemsProcessed(state.iterations());
}

struct LongPair {
    std::vector<int32_t> source;
    std::vector<int32_t> target;
};

const std::vector<LongPair>& longPairs() {
    static const std::vector<LongPair> pairs = [] {
        std::mt19937 generator(seed);
        std::uniform_int_distribution<int> letter('a', 'p');
        std::uniform_int_distribution<int> wordLength(2, 9);
        std::vector<std::vector<int32_t>> words(400);
        for (auto& word : words) {
            for (int l = wordLength(generator); l > 0; --l) word.push_back(letter(generator));
        }
        std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
        std::uniform_int_distribution<std::size_t> length(65, 300);
        // Appends whole words with single spaces until the drawn size is reached, then cuts the
        // overshoot: at 62 of 65 characters, a space and an 8-letter word give 71, cut back to 65.
        auto text = [&] {
            const std::size_t size = length(generator);
            std::vector<int32_t> out;
            while (out.size() < size) {
                if (!out.empty()) out.push_back(' ');
                const auto& word = words[pick(generator)];
                out.insert(out.end(), word.begin(), word.end());
            }
            out.resize(size);
            return out;
        };
        std::vector<LongPair> out(256);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i].source = text();
            // Even pairs start as a copy and odd ones get an independent text, so similar and
            // dissimilar pairs alternate in the timing loop.
            out[i].target = i % 2 == 0 ? out[i].source : text();
            if (i % 2 == 0) {
                // Six overwrites keep the length and leave an edit distance of at most 6; it can
                // be less, as a position may be drawn twice or receive the letter it already had.
                for (int e = 0; e < 6; ++e)
                    out[i].target[generator() % out[i].target.size()] = letter(generator);
            }
        }
        return out;
    }();
    return pairs;
}

// The flag is a compile-time constant, so choosing between kernel and plain form costs nothing in
// the loop. The measure is tested on every iteration, equally in both variants; any value other
// than 0 or 1 runs the longest common run.
template <bool plain>
void longValues(benchmark::State& state) {
    const std::vector<LongPair>& pairs = longPairs();
    const auto measure = state.range(0);
    std::size_t i = 0;
    for (auto _ : state) {
        const LongPair& pair = pairs[i];
        if (measure == 0) {
            benchmark::DoNotOptimize(plain ? levenshteinDistanceTwoRow(pair.source, pair.target)
                                           : levenshteinDistance(pair.source, pair.target));
        } else if (measure == 1) {
            benchmark::DoNotOptimize(plain ? jaroWinklerScorePlain(pair.source, pair.target)
                                           : jaroWinklerScore(pair.source, pair.target));
        } else {
            benchmark::DoNotOptimize(
                plain ? longestCommonSubstringScorePlain(pair.source, pair.target)
                      : longestCommonSubstringScore(pair.source, pair.target));
        }
        i = (i + 1) % pairs.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void LongValues(benchmark::State& state) {
    longValues<false>(state);
}
void LongValuesPlain(benchmark::State& state) {
    longValues<true>(state);
}

// DenseRange includes both ends, so 0 to 9 registers ten runs; the upper end must remain a valid
// index of similarityTable, which Table does not check.
BENCHMARK(Table)->ArgName("function")->DenseRange(0, 9);
BENCHMARK(LongValues)->ArgName("measure")->DenseRange(0, 2);
BENCHMARK(LongValuesPlain)->ArgName("measure")->DenseRange(0, 2);
BENCHMARK(Reference)->ArgName("function")->DenseRange(0, 9);

}  // namespace
}  // namespace lodmatch
