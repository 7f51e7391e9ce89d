// The goal function of configuration learning on a training list of 10^6 detailed entries
// (100,000 sources x 10 candidate targets, 8 comparison values each, 100,000 labels; fixed
// seed):
//   FitThreshold/workspace   GoalWorkspace::fitThreshold, reusing its arrays across calls
//   FitThreshold/hashmaps    the same goal from selectPairs (hash maps built per call) and a
//                            full sort, the straightforward form
// Counter: training entries per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "evaluation/evaluate.h"
#include "learning/goal_function.h"

namespace lodmatch {
namespace {

constexpr uint32_t seed = 1902741074;
constexpr int32_t sources = 100000;
constexpr int32_t candidates = 10;

struct Workload {
    std::vector<ScoreEntryEx> entries;
    LabelSet labels;
};

// Built on first use and then shared; both benchmarks fetch it before their loops, so generation
// is not timed.
const Workload& workload() {
    static const Workload w = [] {
        Workload out;
        std::mt19937 generator(seed);
        std::uniform_real_distribution<float> noise(0.0f, 0.8f);
        // Both ends are included, so targets run from 0 to 200,000 and about half lie outside the
        // source ids.
        std::uniform_int_distribution<int32_t> target(0, 2 * sources);
        for (int32_t s = 0; s < sources; ++s) {
            out.labels.insert(makePairKey(s, s));
            for (int32_t c = 0; c < candidates; ++c) {
                // Candidate 0 is the labelled match (s, s); the other nine get random targets,
                // which can repeat or even equal s.
                const int32_t t = c == 0 ? s : target(generator);
                ScoreEntryEx entry{s, t, 0.5f, std::vector<float>(8)};
                // A match draws from about 0.2 to 1.0 and the rest from 0 to 0.8: higher on
                // average but overlapping, so a single value does not tell them apart.
                for (float& v : entry.values) v = noise(generator) + (c == 0 ? 0.2f : 0.0f);
                out.entries.push_back(std::move(entry));
            }
        }
        return out;
    }();
    return w;
}

Configuration configuration() {
    Configuration c =
        makeKindConfiguration(std::vector<Comparison>(8, {0, 0, 9}), 1.0f, kindFromCode(2));
    c.features = {0, 2, 5, 7};
    return c;
}

void Workspace(benchmark::State& state) {
    const Workload& w = workload();
    // Constructed outside the loop, so the measurement covers repeated fits on one workspace and
    // not its set-up.
    GoalWorkspace workspace(w.entries);
    Configuration c = configuration();
    for (auto _ : state) {
        // The same configuration is reused, so its threshold is put back before each fit to start
        // every iteration from the same value.
        c.threshold = 0;
        workspace.fitThreshold(c, w.labels);
        benchmark::DoNotOptimize(c.trainingResult);
    }
    state.counters["entries_per_second"] = benchmark::Counter(
        static_cast<double>(w.entries.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void HashMaps(benchmark::State& state) {
    const Workload& w = workload();
    const Configuration c = configuration();
    for (auto _ : state) {
        std::vector<ScoredTriple> scored;
        scored.reserve(w.entries.size());
        for (const ScoreEntryEx& e : w.entries)
            scored.push_back({e.source, e.target, scoreEntry(c, e)});
        std::vector<ScoredPair> selected = selectPairs(scored, c.filteringRatio, 0.0f);
        // Highest scores first; stability keeps equal scores in the order selectPairs gave, so
        // ties at the cut below are settled by that order.
        std::stable_sort(
            selected.begin(), selected.end(),
            [](const ScoredPair& a, const ScoredPair& b) { return a.score > b.score; });
        // Keeps at most as many pairs as there are labels: of 150,000 selected, the best 100,000
        // would count; of 80,000, all.
        const std::size_t cut = std::min(selected.size(), w.labels.size());
        int64_t correct = 0;
        for (std::size_t i = 0; i < cut; ++i) correct += w.labels.contains(selected[i].key);
        benchmark::DoNotOptimize(evaluationOf(static_cast<int64_t>(w.labels.size()),
                                              static_cast<int64_t>(cut), correct));
    }
    state.counters["entries_per_second"] = benchmark::Counter(
        static_cast<double>(w.entries.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

BENCHMARK(Workspace)->Name("FitThreshold/workspace")->Unit(benchmark::kMillisecond);
BENCHMARK(HashMaps)->Name("FitThreshold/hashmaps")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lodmatch
