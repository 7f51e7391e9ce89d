#include "unsupervised/shape_models.h"

#include <algorithm>

#include "base/hash_map.h"
#include "base/worker_threads.h"

namespace lodmatch {
namespace {

// Each candidate's shape number (shapes numbered by first appearance) and each shape's
// comparisons: a source's shape is the union of the comparisons its candidates can make.
struct Shapes {
    std::vector<int32_t> ofCandidate;
    // Indexed by shape number, each list ascending.
    std::vector<std::vector<int32_t>> comparisons;
};

// Works in two passes, because a source's set of comparisons is complete only when its last
// candidate has been seen: the first gathers a bit set per source, the second numbers the distinct
// sets and hands the numbers to the candidates.
Shapes shapesOf(const std::vector<PairKey>& candidates, const LevelMatrix& levels,
                std::size_t comparisons) {
    // One bit a comparison: 70 comparisons take (70 + 63) / 64 = 2 words a source.
    const std::size_t words = (comparisons + 63) / 64;
    int32_t sourceIds = 0;
    // Source ids index the tables below directly, so they must not be negative. Without candidates
    // this stays 0 and the tables are empty.
    for (PairKey pair : candidates) sourceIds = std::max(sourceIds, pairSource(pair) + 1);
    std::vector<uint64_t> bits(static_cast<std::size_t>(sourceIds) * words, 0);
    // Candidates come by target, so their sources' figures lie anywhere: each is fetched this
    // many candidates ahead.
    constexpr std::size_t ahead = 16;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i + ahead < candidates.size()) {
            __builtin_prefetch(bits.data() +
                               static_cast<std::size_t>(pairSource(candidates[i + ahead])) * words);
        }
        uint64_t* shape = bits.data() + static_cast<std::size_t>(pairSource(candidates[i])) * words;
        const uint8_t* row = levels.row(i);
        for (std::size_t c = 0; c < comparisons; ++c) {
            // Any level but the missing one sets the bit, even a disagreement. If one candidate of
            // a source has comparison 0 and another has comparison 2, both candidates get the
            // shape {0, 2}.
            if (row[c] != missingLevel) shape[c / 64] |= uint64_t{1} << (c % 64);
        }
    }
    Shapes out;
    HashMap<std::vector<uint64_t>, int32_t> numbers;
    std::vector<int32_t> ofSource(static_cast<std::size_t>(sourceIds), -1);
    std::vector<uint64_t> key(words);
    out.ofCandidate.resize(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i + ahead < candidates.size())
            __builtin_prefetch(
                &ofSource[static_cast<std::size_t>(pairSource(candidates[i + ahead]))]);
        int32_t& number = ofSource[static_cast<std::size_t>(pairSource(candidates[i]))];
        // The number is kept per source, so the hash map is asked once a source and not once a
        // candidate.
        if (number < 0) {
            const uint64_t* shape =
                bits.data() + static_cast<std::size_t>(pairSource(candidates[i])) * words;
            key.assign(shape, shape + words);
            // A new shape takes the length of the list as its number before it is appended, so its
            // number is also its place in out.comparisons.
            const auto [at, added] =
                numbers.try_emplace(key, static_cast<int32_t>(out.comparisons.size()));
            if (added) {
                std::vector<int32_t> present;
                for (std::size_t c = 0; c < comparisons; ++c) {
                    if (key[c / 64] >> (c % 64) & 1) present.push_back(static_cast<int32_t>(c));
                }
                out.comparisons.push_back(std::move(present));
            }
            number = at->second;
        }
        out.ofCandidate[i] = number;
    }
    return out;
}

// The fewer of the distinct sources and targets among `rows` of the candidates.
int32_t fewerSubjects(const std::vector<PairKey>& candidates,
                      const std::vector<std::size_t>& rows) {
    std::vector<char> sourceSeen;
    std::vector<char> targetSeen;
    int64_t sources = 0;
    int64_t targets = 0;
    // Gives 1 the first time an id is seen and 0 after, so the sums count distinct ids: the pairs
    // (1, 5), (1, 6), (2, 5) and (1, 7) have 2 sources and 3 targets, and the result is 2.
    const auto mark = [](std::vector<char>& seen, int32_t id) {
        const auto at = static_cast<std::size_t>(id);
        // At least doubled, so that ids arriving in rising order do not cause a copy each.
        if (at >= seen.size()) seen.resize(std::max(at + 1, 2 * seen.size()), 0);
        if (seen[at]) return 0;
        seen[at] = 1;
        return 1;
    };
    for (std::size_t i : rows) {
        sources += mark(sourceSeen, pairSource(candidates[i]));
        targets += mark(targetSeen, pairTarget(candidates[i]));
    }
    return static_cast<int32_t>(std::min(sources, targets));
}

// A model for every shape of at least shapeModelCandidates candidates that does not hold them
// all, into out.shapes and out.modelOf.
void fitByShape(ShapeModels& out, const std::vector<int32_t>& levelCounts,
                const std::vector<PairKey>& candidates, const LevelMatrix& levels,
                const LevelMatrix& randomPairs) {
    const Shapes shapes = shapesOf(candidates, levels, levelCounts.size());
    // Each shape's candidates, counted first so that each list is written once in place.
    std::vector<std::size_t> sizes(shapes.comparisons.size(), 0);
    for (int32_t shape : shapes.ofCandidate) ++sizes[static_cast<std::size_t>(shape)];
    const auto modelled = [&](std::size_t shape) {
        return sizes[shape] >= shapeModelCandidates && sizes[shape] != candidates.size();
    };
    std::vector<std::vector<std::size_t>> rows(sizes.size());
    for (std::size_t s = 0; s < rows.size(); ++s) {
        if (modelled(s)) rows[s].reserve(sizes[s]);
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto shape = static_cast<std::size_t>(shapes.ofCandidate[i]);
        if (modelled(shape)) rows[shape].push_back(i);
    }
    for (std::size_t s = 0; s < rows.size(); ++s) {
        if (!modelled(s)) continue;
        LevelMatrix own;
        own.comparisons = levels.comparisons;
        const auto width = static_cast<std::size_t>(levels.comparisons);
        own.levels.resize(rows[s].size() * width);
        uint8_t* written = own.levels.data();
        for (std::size_t i : rows[s]) {
            std::copy_n(levels.row(i), width, written);
            written += width;
        }
        ShapeModel shape;
        shape.comparisons = shapes.comparisons[s];
        shape.candidates = rows[s].size();
        shape.model =
            fitWithoutLabels(levelCounts, own, randomPairs, fewerSubjects(candidates, rows[s]));
        const auto index = static_cast<int32_t>(out.shapes.size());
        for (std::size_t i : rows[s]) out.modelOf[i] = index;
        out.shapes.push_back(std::move(shape));
    }
}

}  // namespace

ShapeModels fitShapeModels(const std::vector<int32_t>& levelCounts,
                           const std::vector<PairKey>& candidates, const LevelMatrix& levels,
                           const LevelMatrix& randomPairs, int32_t sourceCount, int32_t targetCount,
                           bool byShape, int32_t threads) {
    ShapeModels out;
    out.modelOf.assign(candidates.size(), -1);
    const auto fitPooled = [&] {
        out.pooled =
            fitWithoutLabels(levelCounts, levels, randomPairs, std::min(sourceCount, targetCount));
    };
    if (!byShape || candidates.empty()) {
        fitPooled();
        return out;
    }
    // The pooled model and the shapes' models share nothing: on two threads when there are.
    const bool twoThreads = threads > 1;
    runOnThreads(twoThreads ? 2 : 1, [&](int32_t index) {
        if (index == 0) fitPooled();
        if (index == 1 || !twoThreads)
            fitByShape(out, levelCounts, candidates, levels, randomPairs);
    });
    return out;
}

std::vector<double> shapeWeights(const ShapeModels& models, const LevelMatrix& levels,
                                 int32_t threads) {
    // One shift a shape, worked out before the threads start: prior log-odds of -5 against a
    // pooled -7 add 2 to each weight of that shape.
    std::vector<double> shift;
    for (const ShapeModel& shape : models.shapes)
        shift.push_back(priorLogOdds(shape.model) - priorLogOdds(models.pooled));
    std::vector<double> weights(models.modelOf.size());
    runOverShares(weights.size(), threads, [&](std::size_t begin, std::size_t end, int32_t) {
        for (std::size_t i = begin; i < end; ++i) {
            const int32_t own = models.modelOf[i];
            // A pooled weight already stands on the pooled prior and takes no shift.
            weights[i] = own < 0 ? matchWeight(models.pooled, levels.row(i))
                                 : matchWeight(models.shapes[static_cast<std::size_t>(own)].model,
                                               levels.row(i)) +
                                       shift[static_cast<std::size_t>(own)];
        }
    });
    return weights;
}

}  // namespace lodmatch
