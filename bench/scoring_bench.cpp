// Scoring throughput of the match stage on 1.2 x 10^6 candidate pairs of two generated
// repositories (20,000 subjects each, names of 2-6 words from a 5,000-word vocabulary, fixed
// seed), under a configuration of three JaccardBM25 / Levenshtein / JaroWinkler comparisons:
//   Scoring/threads:N      scoreCandidates with N worker threads; counters: pairs per second,
//                          seconds spent loading entries (main thread) and in the workers
//   Filter/records:N       filterByRatio over a plain score file of N records
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "blocking/block_file.h"
#include "filtering/link_filters.h"
#include "matching/scoring.h"
#include "repository/repository_writer.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

constexpr uint32_t seed = 1902741074;
constexpr int32_t subjects = 20000;
constexpr int32_t vocabulary = 5000;
constexpr int32_t pairsPerSource = 60;

std::string word(int32_t w) {
    return std::string("word").append(std::to_string(w));
}

// Takes the generator by reference, so the second call goes on where the first stopped: the two
// repositories differ, yet a rerun makes both again.
RepositoryContent generate(std::mt19937& generator) {
    std::uniform_int_distribution<int32_t> pick(0, vocabulary - 1);
    std::uniform_int_distribution<int32_t> length(2, 6);
    RepositoryContent content;
    content.info = {subjects, 1, 0, 0, 100};
    // Filled while names are drawn, as the document frequencies below are made from it; about
    // 80,000 draws over 5,000 words make some 16 each. A word never drawn keeps 0.
    std::vector<uint32_t> frequency(vocabulary, 0);
    for (int32_t s = 0; s < subjects; ++s) {
        ValueRecord name;
        SubjectRecord subject{
            s, std::string("s").append(std::to_string(s)), static_cast<uint32_t>(s % 90), {}, {}};
        for (int32_t i = length(generator); i > 0; --i) {
            const int32_t w = pick(generator);
            name.tokens.push_back(word(w));
            name.text += name.tokens.back() + " ";
            subject.tokens.push_back({word(w), 1});
            ++frequency[static_cast<std::size_t>(w)];
        }
        subject.predicates = {{0, {name}}};
        content.subjects.push_back(std::move(subject));
    }
    for (int32_t w = 0; w < vocabulary; ++w)
        content.documentFrequencies.push_back({word(w), frequency[static_cast<std::size_t>(w)]});
    content.profiles = {{"name", 0, 0, subjects, 30, 0, 0, 1, 1}};
    // Left empty: Scoring opens subjects and idf data and takes its pairs from the block file.
    content.plainIndex.valueLists = {{}};
    content.plainIndex.postings = {{}};
    return content;
}

// Paths only: root holds the repositories s and t, block the candidate pairs; score is named here
// but not written by workload.
struct Workload {
    std::string root;
    std::string block;
    std::string score;
};

const Workload& workload() {
    static const Workload w = [] {
        Workload out;
        out.root = (std::filesystem::temp_directory_path() / "lodmatch-scoring-bench").string();
        std::mt19937 generator(seed);
        // Both repositories and then the pairs draw from one generator, so changing the order of
        // these steps changes the data.
        writeRepository(out.root + "/s", generate(generator));
        writeRepository(out.root + "/t", generate(generator));
        std::uniform_int_distribution<int32_t> pick(0, subjects - 1);
        std::vector<PairKey> keys;
        for (int32_t s = 0; s < subjects; ++s) {
            for (int32_t i = 0; i < pairsPerSource; ++i)
                keys.push_back(makePairKey(s, pick(generator)));
        }
        // Targets are drawn with repeats. Sorting brings equal keys together, which std::unique
        // needs, and about 1,800 of the 1,200,000 keys are expected to drop out.
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        out.block = out.root + "/pairs.block";
        writeBlockFile(out.block, keys);
        out.score = out.root + "/pairs.score";
        return out;
    }();
    return w;
}

void Scoring(benchmark::State& state) {
    const Workload& w = workload();
    // Built from both repositories before either is opened for scoring, and cleared after the loop
    // so that it does not stay for the next benchmark.
    buildTokenDictionary(w.root + "/s", w.root + "/t");
    const Configuration configuration = makeConfiguration({{0, 0, 9}, {0, 0, 2}, {0, 0, 3}});
    SystemParameters parameters;
    parameters.block = w.block;
    parameters.thread = static_cast<int32_t>(state.range(0));
    ScoringTimes times;
    for (auto _ : state) {
        DataSource source(w.root + "/s");
        DataSource target(w.root + "/t");
        source.openSubjects({{0, 0}});
        target.openSubjects({{0, 0}});
        source.loadIdf();
        target.loadIdf();
        scoreCandidates(source, target, configuration, parameters, w.score, &times);
    }
    clearTokenDictionary();
    // Read back from the file because removing repeats can leave fewer than 1,200,000 pairs.
    const auto pairs = static_cast<double>(readBlockCount(w.block));
    state.counters["pairs_per_second"] = benchmark::Counter(
        pairs * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["loading_s"] = times.loading;
    state.counters["workers_s"] = times.scoring;
    state.counters["writing_s"] = times.writing;
}

void Filter(benchmark::State& state) {
    const std::string path = workload().root + "/many.score";
    const auto records = static_cast<int64_t>(state.range(0));
    {
        // The enclosing block destroys the stream, which flushes and closes the file before
        // filterByRatio reads it.
        std::mt19937 generator(seed);
        std::uniform_real_distribution<float> score(0.0f, 3.0f);
        std::ofstream out(path, std::ios::binary);
        // The file starts with the record count in 8 bytes; records of 12 bytes follow, two int32
        // and a float.
        out.write(reinterpret_cast<const char*>(&records), 8);
        std::vector<ScoreEntry> chunk(1 << 16);
        for (int64_t done = 0; done < records; done += static_cast<int64_t>(chunk.size())) {
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                // Each source has 50 consecutive records with different targets: record 1,234,567
                // gets source 24,691 and target 34,531.
                const int64_t r = done + static_cast<int64_t>(i);
                chunk[i] = {static_cast<int32_t>(r / 50), static_cast<int32_t>(r % 100003),
                            score(generator)};
            }
            // The last chunk is filled whole but may be written in part: after 152 full chunks of
            // 65,536, 10,000,000 records leave 38,528.
            const auto n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), records - done);
            out.write(reinterpret_cast<const char*>(chunk.data()), n * 12);
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(filterByRatio(path, 1.0f, 0.0f));
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(records) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    // Each record's 12 bytes count twice, so 10^7 records make 240 MB an iteration.
    state.counters["MB_per_second"] = benchmark::Counter(
        static_cast<double>(records) * 12e-6 * 2 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// Real time, because the default rate uses the main thread's CPU time and would miss the workers.
BENCHMARK(Scoring)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(2);
// A fixed count also keeps the library from calling Filter repeatedly to find one, which would
// rewrite the 120 MB file each time.
BENCHMARK(Filter)
    ->ArgName("records")
    ->Arg(10000000)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace lodmatch
