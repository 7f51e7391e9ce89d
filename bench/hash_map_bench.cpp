// Compares std::unordered_map with absl::flat_hash_map on the lookups of the scoring loop:
//   IntLookup/<map>/size     int32 token id -> float (term frequencies: ~30, IDF: 10^6)
//   TextLookup/<map>/size    token text -> int32 id (the token dictionary)
//   SmallBuild/<map>         filling a 30-entry term-frequency map, as every loaded subject does
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t seed = 1902741074;

// Reseeds on each call, so equal arguments give equal ids and both map types are measured on the
// same data. An id may be drawn twice.
std::vector<int32_t> randomIds(std::size_t count, int32_t range) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int32_t> pick(0, range - 1);
    std::vector<int32_t> ids(count);
    for (int32_t& id : ids) id = pick(generator);
    return ids;
}

template <typename Map>
void IntLookup(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    Map map;
    map.reserve(static_cast<std::size_t>(size));
    for (int32_t id : randomIds(static_cast<std::size_t>(size), 1 << 30)) map[id] = 1.0f;
    // The keys are read back from the map because repeated ids merge there. For the 32-entry map
    // the modulo below wraps, as there are 4,096 probes.
    std::vector<int32_t> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    // Half of the probes hit, half miss, as when comparing two subjects' tokens.
    std::vector<int32_t> probes = randomIds(4096, 1 << 30);
    for (std::size_t i = 0; i < probes.size(); i += 2) probes[i] = keys[i % keys.size()];
    // The sum lives outside the loop and goes through DoNotOptimize, so the compiler cannot drop
    // lookups whose results are otherwise unused.
    float sum = 0;
    for (auto _ : state) {
        for (int32_t probe : probes) {
            auto found = map.find(probe);
            if (found != map.end()) sum += found->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

// Looks up present keys only: each probe is copied from texts, whose every element was inserted,
// so the result of find is dereferenced without a check.
template <typename Map>
void TextLookup(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Map map;
    map.reserve(size);
    std::vector<std::string> texts;
    // A repeated id yields the same text and the same value, so the second insertion changes
    // nothing.
    for (int32_t id : randomIds(size, 1 << 30)) {
        texts.push_back("token" + std::to_string(id));
        map[texts.back()] = id;
    }
    std::vector<std::string> probes;
    // Here the ids serve as indexes: the range keeps them within 0 .. size - 1, the bounds of
    // texts.
    for (int32_t id : randomIds(4096, static_cast<int32_t>(size))) probes.push_back(texts[id]);
    int64_t sum = 0;
    for (auto _ : state) {
        for (const std::string& probe : probes) sum += map.find(probe)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

// The map is created, filled and destroyed inside the timed loop, so allocation and release count;
// the ids are drawn beforehand and do not.
template <typename Map>
void SmallBuild(benchmark::State& state) {
    const std::vector<int32_t> ids = randomIds(30, 1 << 20);
    for (auto _ : state) {
        Map map;
        map.reserve(ids.size());
        for (int32_t id : ids) map[id] = 2.0f;
        // A second pass updates the values in place, which adds the cost of walking the map.
        for (auto& [id, value] : map) value /= 3.0f;
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}

using StdInt = std::unordered_map<int32_t, float>;
using FlatInt = absl::flat_hash_map<int32_t, float>;
using StdText = std::unordered_map<std::string, int32_t>;
using FlatText = absl::flat_hash_map<std::string, int32_t>;

BENCHMARK(IntLookup<StdInt>)->Name("IntLookup/std")->ArgName("size")->Arg(32)->Arg(1 << 20);
BENCHMARK(IntLookup<FlatInt>)->Name("IntLookup/flat")->ArgName("size")->Arg(32)->Arg(1 << 20);
BENCHMARK(TextLookup<StdText>)->Name("TextLookup/std")->ArgName("size")->Arg(1 << 20);
BENCHMARK(TextLookup<FlatText>)->Name("TextLookup/flat")->ArgName("size")->Arg(1 << 20);
BENCHMARK(SmallBuild<StdInt>)->Name("SmallBuild/std");
BENCHMARK(SmallBuild<FlatInt>)->Name("SmallBuild/flat");

}  // namespace
