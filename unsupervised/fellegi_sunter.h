// The Fellegi-Sunter model of record linkage, fitted without labels.
//
// Each candidate pair is described by one agreement level per comparison (level 0 the
// strongest agreement; a comparison that cannot be made is "missing" and says nothing). For a
// true match the levels are drawn with probabilities m[c][l], for a non-match with u[c][l],
// independently per comparison. u starts from random pairs, which are almost all non-matches;
// m, u and the share of matches among the candidates (lambda) are then fitted by expectation-
// maximisation over the candidates.
#pragma once

#include <cstdint>
#include <vector>

#include "base/large_buffer.h"

namespace lodmatch {

inline constexpr uint8_t missingLevel = 255;

// Agreement levels of many pairs, pair-major: row i is levels[i * comparisons ...]. Rows may
// hold further comparisons after a model's; the functions below read only the model's first
// ones.
struct LevelMatrix {
    int32_t comparisons = 0;
    LargeVector<uint8_t> levels;  // huge pages: at a million subjects it takes some 70 MB

    std::size_t rows() const {
        return comparisons == 0 ? 0 : levels.size() / static_cast<std::size_t>(comparisons);
    }
    const uint8_t* row(std::size_t i) const {
        return levels.data() + i * static_cast<std::size_t>(comparisons);
    }
};

struct FellegiSunterModel {
    std::vector<int32_t> levelCounts;  // levels of each comparison
    std::vector<std::vector<double>> m;
    std::vector<std::vector<double>> u;
    double lambda = 0.01;  // prior share of matches among the candidates
    bool fitU = true;      // EM also refits u on the candidates (random pairs only start it)
    // The largest lambda EM may reach: about as many matches as the smaller side has subjects.
    // Without it EM may take a common agreement (the same brand) for the match class.
    double lambdaLimit = 1.0;
    // log2(m / u) per comparison and level, made non-increasing from level 0 down by
    // monotoneWeights: a closer agreement never counts less than a looser one.
    std::vector<std::vector<double>> weights;
    // u as the random pairs give it, and the fewest non-matches each refit of u counts: where
    // the candidates' non-matches (1 - lambda of them) are fewer, random pairs in that mix make
    // up the rest. Blocking that keeps little beside the matches leaves EM a non-match class
    // of a few dozen pairs, which it then fills with the matches that agree least.
    std::vector<std::vector<double>> randomU;
    double leastNonMatches = 0;
    int32_t iterations = 0;
    int32_t competingRounds = 0;  // of refitUnderCompetition, after EM
};

// u[c][l] from the levels of random pairs, with add-one smoothing so no level has probability
// 0. m starts favouring the strong levels; lambda at `initialLambda`.
FellegiSunterModel initialModel(const std::vector<int32_t>& levelCounts,
                                const LevelMatrix& randomPairs, double initialLambda);

// Runs EM on the candidates' levels until lambda and m move less than 1e-6 or after
// `maxIterations`. With `fitU`, u is refitted too: candidates are chosen for their likeness,
// so their non-matches agree more often than random pairs do.
void fitMatchProbabilities(FellegiSunterModel& model, const LevelMatrix& candidates,
                           int32_t maxIterations = 100);

// Sets `weights` from m and u, pooling adjacent levels whose weights rise with the level
// (the pool-adjacent-violators fit, each level weighted by m + u), so a level that EM saw too
// few pairs of cannot outweigh the closer agreements.
void monotoneWeights(FellegiSunterModel& model);

// The leastNonMatches of the auto job's models.
inline constexpr double autoLeastNonMatches = 500;

// The model as the auto job fits it: u started from the random pairs, lambda from
// `expectedMatches` over the candidates and held below that (each subject held to one partner,
// the data cannot hold more matches), then EM and monotone weights.
FellegiSunterModel fitWithoutLabels(const std::vector<int32_t>& levelCounts,
                                    const LevelMatrix& candidates, const LevelMatrix& randomPairs,
                                    double expectedMatches);

// The weight of each comparison's levels as matchWeight reads them: `weights` once
// monotoneWeights has run, else log2(m / u). One logarithm per level, for sums over many pairs.
std::vector<std::vector<double>> levelWeights(const FellegiSunterModel& model);

// The weights (log2(m / u) until monotoneWeights has run) summed over the comparisons that are
// not missing: the pair's match weight.
double matchWeight(const FellegiSunterModel& model, const uint8_t* levels);

// log2(lambda / (1 - lambda)): the prior odds of a match, as a weight.
double priorLogOdds(const FellegiSunterModel& model);

// The posterior probability that a pair with these levels is a match.
double matchProbability(const FellegiSunterModel& model, const uint8_t* levels);

}  // namespace lodmatch
