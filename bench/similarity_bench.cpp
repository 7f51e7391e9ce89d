// Pairs per second of every similarity function, optimised (the function table) against the
// straightforward formulation (tests/support/reference_similarity), on one-value subjects:
// names of 10 to 40 characters with 2 to 12 tokens drawn from a 300-word vocabulary, fixed
// seed. Arguments: function number 0..9.
//   Table/function:N       similarityTable[N]
//   Reference/function:N   reference::similarity(N, ...)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "repository/repository_info.h"
#include "similarity/similarity_table.h"
#include "tests/support/reference_similarity.h"

namespace lodmatch {
namespace {

constexpr uint32_t seed = 1902741074;
constexpr std::size_t entryCount = 512;

struct Workload {
    std::unique_ptr<DataSource> repository;
    std::vector<SPOEntry> sources;
    std::vector<SPOEntry> targets;
};

// Builds entries whose value is 2-12 words (about 10-40 characters for short words, more for
// long ones) over a small vocabulary, so pairs share tokens and characters as real names do.
SPOEntry makeEntry(std::mt19937& generator, const std::vector<std::string>& words) {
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
        entry.termFrequencies[word] = 1.0f / static_cast<float>(1 + i % 3);
    }
    if (text.size() > 40) text.resize(40);
    entry.strings[0] = {text};
    entry.tokenLists[0] = {tokens};
    entry.numbers[0] = {static_cast<float>(generator() % 2000)};
    return entry;
}

const Workload& workload() {
    static const Workload data = [] {
        Workload w;
        const std::string directory = "/tmp/lodmatch-similarity-bench";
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
        benchmark::DoNotOptimize(function(*w.repository, *w.repository, w.sources[i],
                                          w.targets[(i * 7) % entryCount], 0, 0));
        i = (i + 1) % entryCount;
    }
    state.SetItemsProcessed(state.iterations());
}

void Reference(benchmark::State& state) {
    const Workload& w = workload();
    const auto function = static_cast<int32_t>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference::similarity(function, *w.repository, *w.repository,
                                                       w.sources[i],
                                                       w.targets[(i * 7) % entryCount], 0, 0));
        i = (i + 1) % entryCount;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Table)->ArgName("function")->DenseRange(0, 9);
BENCHMARK(Reference)->ArgName("function")->DenseRange(0, 9);

}  // namespace
}  // namespace lodmatch
