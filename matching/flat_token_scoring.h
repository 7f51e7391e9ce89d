// Scoring on flat entries: the token-set measures of a configuration whose every feature is
// one of them, with the same results as the similarity table gives on SPOEntry.
#pragma once

#include <cstdint>
#include <vector>

#include "matching/configuration.h"
#include "matching/flat_entries.h"

namespace lodmatch {

// True when every feature of the configuration is Jaccard, ModifiedBM25 or JaccardBM25.
bool flatScoringApplies(const Configuration& configuration);

// The configuration's comparisons as slots of the two sides' layouts.
struct FlatComparisons {
    FlatLayout sourceLayout;
    FlatLayout targetLayout;
    struct Feature {
        int32_t comparison;  // index into the configuration's comparisons (and score values)
        int32_t function;
        int32_t sourceSlot;
        int32_t targetSlot;
    };
    std::vector<Feature> features;  // in the configuration's feature order
};

FlatComparisons planFlatComparisons(const Configuration& configuration);

// Writes the value of each feature of the pair into values[feature.comparison].
void evaluateFlatFeatures(const FlatComparisons& plan, const FlatEntryTable& sources,
                          const FlatEntry& source, const FlatEntryTable& targets,
                          const FlatEntry& target, float* values);

}  // namespace lodmatch
