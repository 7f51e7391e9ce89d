// The match probabilities of a fitted model refitted where matches compete.
//
// EM takes every candidate as a match or not on its own, so a cluster of look-alikes (offers of
// one product family, whose descriptions share their wording) can pass for the match class:
// each pair in it agrees on the description, and EM learns that matches do. Where a subject
// may take part in one link only, its candidates compete for that link (see exclusiveOdds), and
// a cluster in which a source resembles several targets holds at most one match per source.
// Refitting m with the probabilities under that competition takes the match class from the pairs
// that stand out from their subjects' other candidates, as the links are chosen.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pair_key.h"
#include "unsupervised/fellegi_sunter.h"
#include "unsupervised/link_selection.h"

namespace lodmatch {

// Rounds at most: m settles within a handful on the benchmarks.
inline constexpr int32_t maximumCompetingRounds = 20;

// Replaces m by the share of each level among the candidates weighted by their probabilities
// under competition (half a pair at every level, as EM smooths), round after round until m
// moves less than 1e-4, keeping u and lambda; then makes the weights non-increasing. Sets the
// model's `competingRounds`. Does nothing where no side is held to one link (`cardinality`
// n:m): there every candidate is on its own already.
void refitUnderCompetition(FellegiSunterModel& model, const std::vector<PairKey>& candidates,
                           const LevelMatrix& levels, int32_t sourceCount, int32_t targetCount,
                           Cardinality cardinality, int32_t threads);

}  // namespace lodmatch
