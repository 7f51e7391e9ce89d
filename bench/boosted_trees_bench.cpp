// Training time of the learn job's classifier: gradient-boosted trees (100 rounds, depth 6) on
// 10^5 labelled candidates of 6 comparison values (a tenth missing), on 1 and 2 threads, and
// predicting the same rows. Values and labels are drawn with a fixed seed; about 10 % are
// matches, as among a labelled source's candidates.
//   Train/threads:T    one whole training run
//   Predict/threads:T  probabilities of the 10^5 rows
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "supervised/boosted_trees.h"

namespace lodmatch {
namespace {

constexpr std::size_t rowCount = 100000;

struct Data {
    FeatureRows rows;
    std::vector<float> labels;
};

const Data& data() {
    static const Data d = [] {
        Data out;
        out.rows.columns = 6;
        std::mt19937 generator(1902741074);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (std::size_t i = 0; i < rowCount; ++i) {
            const bool match = unit(generator) < 0.1f;
            for (int c = 0; c < 6; ++c) {
                const float value =
                    match ? std::min(1.0f, 0.5f + 0.6f * unit(generator)) : 0.8f * unit(generator);
                out.rows.values.push_back(unit(generator) < 0.1f ? std::nanf("") : value);
            }
            out.labels.push_back(match ? 1.0f : 0.0f);
        }
        return out;
    }();
    return d;
}

void Train(benchmark::State& state) {
    TreeSettings settings;
    settings.threads = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(BoostedTrees::train(data().rows, data().labels, settings));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rowCount));
}

void Predict(benchmark::State& state) {
    TreeSettings settings;
    settings.threads = static_cast<int32_t>(state.range(0));
    const BoostedTrees model = BoostedTrees::train(data().rows, data().labels, settings);
    for (auto _ : state) benchmark::DoNotOptimize(model.predict(data().rows));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rowCount));
}

BENCHMARK(Train)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Predict)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lodmatch
