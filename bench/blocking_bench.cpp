// The whole blocking stage on generated repositories whose token blocking yields about 10^8
// pair keys (fixed seed), once with the radix sort and once with std::sort:
//   Blocking/sort:radix      generateBlocks with sortUniqueKeys
//   Blocking/sort:standard   generateBlocks with sortUniqueKeysStandard
//   KeySort/sort:radix       sortUniqueKeys alone on the same 1.08 x 10^8 keys, memory touched
//   KeySort/sort:standard    sortUniqueKeysStandard alone on them
// Counters: keys generated per second, pairs in the block file, peak resident memory of the
// process so far (MiB). The repositories are written once to a temporary directory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <random>

#include "blocking/block_file.h"
#include "blocking/block_generation.h"
#include "repository/repository_writer.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

constexpr uint32_t seed = 1902741074;
constexpr int32_t subjects = 1000000;
constexpr int32_t tokenCount = 12000;
constexpr int32_t postingLength = 95;  // 12000 x 95 x 95 = 1.08 x 10^8 keys before repeats

const std::string& benchDirectory() {
    static const std::string directory = [] {
        const std::string root =
            (std::filesystem::temp_directory_path() / "lodmatch-blocking-bench").string();
        std::mt19937 generator(seed);
        std::uniform_int_distribution<int32_t> pick(0, subjects - 1);
        for (const char* side : {"source", "target"}) {
            RepositoryContent content;
            content.info = {subjects, 0, 0, 0, 10};
            std::vector<PostingList> postings;
            for (int32_t t = 0; t < tokenCount; ++t) {
                PostingList list{std::string("tok").append(std::to_string(t)), {}};
                for (int32_t i = 0; i < postingLength; ++i)
                    list.subjectIds.push_back(pick(generator));
                std::sort(list.subjectIds.begin(), list.subjectIds.end());
                content.documentFrequencies.push_back({list.token, postingLength});
                postings.push_back(std::move(list));
            }
            content.profiles = {{"name", 0, 0, subjects, 10, 0, 0, 1, 1}};
            content.plainIndex.valueLists = {{}};
            content.plainIndex.postings = {postings};
            writeRepository(root + "/" + side, content);
        }
        return root;
    }();
    return directory;
}

int64_t peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void Blocking(benchmark::State& state) {
    const std::string& root = benchDirectory();
    const KeySorter sorter = state.range(0) == 0 ? sortUniqueKeys : sortUniqueKeysStandard;
    buildTokenDictionary(root + "/source", root + "/target");
    Alignment alignment{{{0, 0, 0, 0, 1.0f}}, {{}}};
    for (int32_t t = 0; t < tokenCount; ++t) {
        alignment.tokenLists[0].push_back(tokenId(std::string("tok").append(std::to_string(t))));
    }
    const std::string output = root + "/out.block";
    for (auto _ : state) {
        DataSource source(root + "/source");
        DataSource target(root + "/target");
        source.openPostingLists(-1);
        target.openPostingLists(-1);
        generateBlocks(source, target, alignment, nullptr, root + "/spill", output,
                       {int64_t{1} << 28, sorter});
    }
    clearTokenDictionary();
    const double keys = static_cast<double>(tokenCount) * postingLength * postingLength;
    state.counters["keys_per_second"] = benchmark::Counter(
        keys * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pairs"] = static_cast<double>(readBlockCount(output));
    state.counters["peak_MiB"] = static_cast<double>(peakResidentMiB());
}

// The keys blocking generates for the bench repositories, in generation order.
const KeyBuffer& generatedKeys() {
    static const KeyBuffer keys = [] {
        std::mt19937 generator(seed);
        std::uniform_int_distribution<int32_t> pick(0, subjects - 1);
        KeyBuffer all;
        all.reserve(static_cast<std::size_t>(tokenCount) * postingLength * postingLength);
        std::vector<int32_t> sources(postingLength);
        std::vector<int32_t> targets(postingLength);
        for (int32_t t = 0; t < tokenCount; ++t) {
            for (int32_t& s : sources) s = pick(generator);
            for (int32_t& s : targets) s = pick(generator);
            std::sort(sources.begin(), sources.end());
            for (int32_t s : sources) {
                for (int32_t target : targets) all.push_back(makePairKey(s, target));
            }
        }
        return all;
    }();
    return keys;
}

void KeySort(benchmark::State& state) {
    const KeySorter sorter = state.range(0) == 0 ? sortUniqueKeys : sortUniqueKeysStandard;
    KeyBuffer keys = generatedKeys();
    KeyBuffer scratch(keys.size());
    std::fill(scratch.begin(), scratch.end(), 0);  // touch it, so page faults are not timed
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(generatedKeys().begin(), generatedKeys().end(), keys.begin());
        keys.resize(generatedKeys().size());
        state.ResumeTiming();
        sorter(keys, scratch);
    }
    state.counters["keys_per_second"] = benchmark::Counter(
        static_cast<double>(generatedKeys().size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

BENCHMARK(KeySort)->ArgName("sort")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kSecond);

BENCHMARK(Blocking)
    ->ArgName("sort")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace lodmatch
