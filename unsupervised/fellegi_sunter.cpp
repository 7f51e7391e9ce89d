#include "unsupervised/fellegi_sunter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/hash_map.h"

namespace lodmatch {
namespace {

constexpr double smallest = 1e-6;  // floor of every probability, so logarithms stay finite

// Raises each entry to the floor before summing, so a list with entries has a positive sum and no
// entry ends at 0. A raised entry can finish a little under the floor, since the division follows.
void normalise(std::vector<double>& probabilities) {
    double sum = 0;
    for (double& p : probabilities) {
        p = std::max(p, smallest);
        sum += p;
    }
    for (double& p : probabilities) p /= sum;
}

// The probability of a match given the prior's log-odds and a pair's match weight.
double probabilityOf(double priorOdds, double weight) {
    // The clamp keeps 2^x within a double's range. A prior of -3 with a weight of 5 gives 1 / (1 +
    // 2^-2) = 0.8.
    return 1.0 / (1.0 + std::exp2(-std::clamp(priorOdds + weight, -1000.0, 1000.0)));
}

// The distinct rows of a level matrix and how often each occurs. EM's sums over the rows are
// sums over the patterns weighted by their counts: candidates are millions, their patterns of
// levels far fewer.
struct LevelPatterns {
    LevelMatrix rows;
    std::vector<double> counts;
};

// The patterns in order of first appearance; `keyOf` gives a row's key in `numbers`.
template <typename Key, typename KeyOf>
LevelPatterns distinctRows(const LevelMatrix& matrix, KeyOf keyOf) {
    LevelPatterns out;
    out.rows.comparisons = matrix.comparisons;
    const auto width = static_cast<std::size_t>(matrix.comparisons);
    HashMap<Key, std::size_t> numbers;
    for (std::size_t i = 0; i < matrix.rows(); ++i) {
        // The count so far serves as the next number; for a key already present it is ignored and
        // the old entry comes back.
        const auto [at, added] = numbers.try_emplace(keyOf(matrix.row(i)), out.counts.size());
        if (added) {
            out.rows.levels.insert(out.rows.levels.end(), matrix.row(i), matrix.row(i) + width);
            out.counts.push_back(0.0);
        }
        out.counts[at->second] += 1.0;
    }
    return out;
}

LevelPatterns distinctRows(const LevelMatrix& matrix) {
    const auto width = static_cast<std::size_t>(matrix.comparisons);
    // Rows of up to eight levels are their own 64-bit key, which hashes far faster than text.
    if (width <= sizeof(uint64_t)) {
        return distinctRows<uint64_t>(matrix, [width](const uint8_t* row) {
            // Zeroed first because the copy fills only `width` bytes: leftover bytes would give
            // equal rows different keys.
            uint64_t key = 0;
            std::memcpy(&key, row, width);
            return key;
        });
    }
    // The keys view the input's rows, which outlive the map.
    return distinctRows<std::string_view>(matrix, [width](const uint8_t* row) {
        return std::string_view(reinterpret_cast<const char*>(row), width);
    });
}

}  // namespace

FellegiSunterModel initialModel(const std::vector<int32_t>& levelCounts,
                                const LevelMatrix& randomPairs, double initialLambda) {
    FellegiSunterModel model;
    model.levelCounts = levelCounts;
    model.lambda = std::clamp(initialLambda, 1e-4, 0.5);
    for (std::size_t c = 0; c < levelCounts.size(); ++c) {
        const auto levels = static_cast<std::size_t>(levelCounts[c]);
        std::vector<double> counts(levels, 1.0);
        for (std::size_t i = 0; i < randomPairs.rows(); ++i) {
            const uint8_t level = randomPairs.row(i)[c];
            if (level != missingLevel && level < levels) counts[level] += 1.0;
        }
        normalise(counts);
        model.u.push_back(counts);
        model.randomU.push_back(counts);
        // Matches mostly agree: level l starts with weight 2^-(2l).
        std::vector<double> m(levels);
        for (std::size_t l = 0; l < levels; ++l) m[l] = std::ldexp(1.0, -2 * static_cast<int>(l));
        normalise(m);
        model.m.push_back(m);
    }
    return model;
}

std::vector<std::vector<double>> levelWeights(const FellegiSunterModel& model) {
    // A full set of weights overrides m and u, so a later change to either has no effect on scores
    // until monotoneWeights runs again.
    const bool fitted = model.weights.size() == model.m.size();
    std::vector<std::vector<double>> weights(model.m.size());
    for (std::size_t c = 0; c < model.m.size(); ++c) {
        for (std::size_t l = 0; l < model.m[c].size(); ++l) {
            weights[c].push_back(fitted ? model.weights[c][l]
                                        : std::log2(model.m[c][l] / model.u[c][l]));
        }
    }
    return weights;
}

double matchWeight(const FellegiSunterModel& model, const uint8_t* levels) {
    double weight = 0;
    const bool fitted = model.weights.size() == model.m.size();
    for (std::size_t c = 0; c < model.m.size(); ++c) {
        const uint8_t level = levels[c];
        // A missing comparison adds 0, the weight of evidence that favours neither side.
        if (level == missingLevel || level >= model.m[c].size()) continue;
        weight +=
            fitted ? model.weights[c][level] : std::log2(model.m[c][level] / model.u[c][level]);
    }
    return weight;
}

void monotoneWeights(FellegiSunterModel& model) {
    model.weights.clear();
    for (std::size_t c = 0; c < model.m.size(); ++c) {
        // Blocks of pooled levels: their mean weight, mass and extent.
        struct Block {
            double weight;
            double mass;
            std::size_t levels;
        };
        std::vector<Block> blocks;
        for (std::size_t l = 0; l < model.m[c].size(); ++l) {
            blocks.push_back(
                {std::log2(model.m[c][l] / model.u[c][l]), model.m[c][l] + model.u[c][l], 1});
            // A pooled block may now outweigh the one before it, so pooling goes on backwards.
            // Weight 1 with mass 0.6 followed by weight 2 with mass 0.3 pools to 1.2 / 0.9 = 1.33
            // for both levels.
            while (blocks.size() > 1 && blocks[blocks.size() - 2].weight < blocks.back().weight) {
                Block last = blocks.back();
                blocks.pop_back();
                Block& previous = blocks.back();
                const double mass = previous.mass + last.mass;
                previous.weight =
                    (previous.weight * previous.mass + last.weight * last.mass) / mass;
                previous.mass = mass;
                previous.levels += last.levels;
            }
        }
        std::vector<double> weights;
        // Spreads each block back over its levels, so the list again has one weight per level
        // index.
        for (const Block& block : blocks) weights.insert(weights.end(), block.levels, block.weight);
        model.weights.push_back(weights);
    }
}

double priorLogOdds(const FellegiSunterModel& model) {
    return std::log2(model.lambda / (1.0 - model.lambda));
}

double matchProbability(const FellegiSunterModel& model, const uint8_t* levels) {
    return probabilityOf(priorLogOdds(model), matchWeight(model, levels));
}

void fitMatchProbabilities(FellegiSunterModel& model, const LevelMatrix& candidates,
                           int32_t maxIterations) {
    const std::size_t rows = candidates.rows();
    if (rows == 0) return;
    const LevelPatterns patterns = distinctRows(candidates);
    const std::size_t comparisons = model.m.size();
    for (int32_t iteration = 0; iteration < maxIterations; ++iteration) {
        std::vector<std::vector<double>> matched(comparisons);
        std::vector<std::vector<double>> unmatched(comparisons);
        for (std::size_t c = 0; c < comparisons; ++c) {
            matched[c].assign(model.m[c].size(), 0.0);
            unmatched[c].assign(model.u[c].size(), 0.0);
        }
        const std::vector<std::vector<double>> weightOf = levelWeights(model);
        const double priorOdds = priorLogOdds(model);
        double total = 0;
        for (std::size_t i = 0; i < patterns.counts.size(); ++i) {
            const uint8_t* levels = patterns.rows.row(i);
            const double count = patterns.counts[i];
            double weight = 0;
            for (std::size_t c = 0; c < comparisons; ++c) {
                if (levels[c] == missingLevel || levels[c] >= weightOf[c].size()) continue;
                weight += weightOf[c][levels[c]];
            }
            const double p = probabilityOf(priorOdds, weight);
            total += p * count;
            for (std::size_t c = 0; c < comparisons; ++c) {
                if (levels[c] == missingLevel || levels[c] >= matched[c].size()) continue;
                matched[c][levels[c]] += p * count;
                unmatched[c][levels[c]] += (1.0 - p) * count;
            }
        }
        double change = 0;
        const double lambda = std::clamp(total / static_cast<double>(rows), 1e-6,
                                         std::min(model.lambdaLimit, 1.0 - 1e-6));
        change = std::max(change, std::fabs(lambda - model.lambda));
        model.lambda = lambda;
        const double madeUp =
            std::max(0.0, model.leastNonMatches - (1.0 - lambda) * static_cast<double>(rows));
        for (std::size_t c = 0; c < comparisons; ++c) {
            // Half a pair of each kind at every level keeps rare levels' weights finite.
            for (double& count : matched[c]) count += 0.5;
            for (double& count : unmatched[c]) count += 0.5;
            normalise(matched[c]);
            for (std::size_t l = 0; l < matched[c].size(); ++l)
                change = std::max(change, std::fabs(matched[c][l] - model.m[c][l]));
            model.m[c] = matched[c];
            if (model.fitU) {
                if (madeUp > 0 && c < model.randomU.size()) {
                    for (std::size_t l = 0; l < unmatched[c].size() && l < model.randomU[c].size();
                         ++l)
                        unmatched[c][l] += madeUp * model.randomU[c][l];
                }
                normalise(unmatched[c]);
                model.u[c] = unmatched[c];
            }
        }
        model.iterations = iteration + 1;
        if (change < 1e-6) break;
    }
}

FellegiSunterModel fitWithoutLabels(const std::vector<int32_t>& levelCounts,
                                    const LevelMatrix& candidates, const LevelMatrix& randomPairs,
                                    double expectedMatches) {
    const auto rows = static_cast<double>(candidates.rows());
    FellegiSunterModel model =
        initialModel(levelCounts, randomPairs, rows == 0 ? 0.01 : expectedMatches / rows);
    if (rows > 0) model.lambdaLimit = expectedMatches / rows;
    model.leastNonMatches = autoLeastNonMatches;
    fitMatchProbabilities(model, candidates);
    monotoneWeights(model);
    return model;
}

}  // namespace lodmatch
