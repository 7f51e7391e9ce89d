/*
 * Alternates two steps over a fixed candidate list: each candidate's weight is summed from the
 * current m and u and turned into odds by exclusiveOdds, then the resulting probabilities are
 * tallied per comparison and level to give the next m. `competing` points at `weights`, so
 * refilling that vector in place hands each round's figures on. The model must arrive fitted, as
 * its own m, u and lambda start the first round.
 */
#include "unsupervised/competing_refit.h"

#include <algorithm>
#include <cmath>

#include "unsupervised/exclusive_links.h"

namespace lodmatch {

void refitUnderCompetition(FellegiSunterModel& model, const std::vector<PairKey>& candidates,
                           const LevelMatrix& levels, int32_t sourceCount, int32_t targetCount,
                           Cardinality cardinality, int32_t threads) {
    if (cardinality == Cardinality::manyToMany || candidates.empty()) return;
    const std::size_t comparisons = model.m.size();
    std::vector<double> weights(candidates.size());
    CompetingCandidates competing;
    competing.pairs = &candidates;
    competing.weights = &weights;
    competing.sourceCount = sourceCount;
    competing.targetCount = targetCount;
    competing.cardinality = cardinality;
    competing.threads = threads;
    // The weights as EM reads them, log2(m / u), until the refit makes them non-increasing.
    model.weights.clear();
    for (int32_t round = 0; round < maximumCompetingRounds; ++round) {
        const std::vector<std::vector<double>> weightOf = levelWeights(model);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const uint8_t* row = levels.row(i);
            double weight = 0;
            for (std::size_t c = 0; c < comparisons; ++c) {
                // A missing level adds nothing, so it speaks neither for nor against a match.
                if (row[c] != missingLevel && row[c] < weightOf[c].size())
                    weight += weightOf[c][row[c]];
            }
            weights[i] = weight;
        }
        competing.lambda = model.lambda;
        const std::vector<double> odds = exclusiveOdds(competing);
        std::vector<std::vector<double>> matched(comparisons);
        // The half pair keeps a level no candidate shows above zero: tallies of 0.5, 1.5 and 8
        // give m of 0.05, 0.15 and 0.8.
        for (std::size_t c = 0; c < comparisons; ++c) matched[c].assign(model.m[c].size(), 0.5);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // Odds of 3 give 0.75; a certain match comes as 1e300, which is finite and gives 1.
            const double p = odds[i] / (1.0 + odds[i]);
            const uint8_t* row = levels.row(i);
            for (std::size_t c = 0; c < comparisons; ++c) {
                if (row[c] != missingLevel && row[c] < matched[c].size()) matched[c][row[c]] += p;
            }
        }
        double change = 0;
        for (std::size_t c = 0; c < comparisons; ++c) {
            double sum = 0;
            for (double count : matched[c]) sum += count;
            for (std::size_t l = 0; l < matched[c].size(); ++l) {
                // The floor keeps log2(m / u) finite for the next round.
                const double m = std::max(matched[c][l] / sum, 1e-6);
                // Compared before the overwrite below, as the old m is kept nowhere else.
                change = std::max(change, std::fabs(m - model.m[c][l]));
                model.m[c][l] = m;
            }
        }
        model.competingRounds = round + 1;
        if (change < 1e-4) break;
    }
    monotoneWeights(model);
}

}  // namespace lodmatch
