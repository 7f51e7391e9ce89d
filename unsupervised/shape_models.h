// Fellegi-Sunter models per shape of source subject.
//
// In RDF data the subjects of different classes carry different predicates (a course a name, a
// person an e-mail address and names, a publication its authors), and the evidence that two of
// them match differs with it. One model fitted over every candidate takes its match class from
// the commonest kind: a minority kind whose only evidence is one comparison gets that
// comparison's weight as the majority sees it, which may be none. So the sources are grouped
// by shape, the set of comparisons their candidates can make (a comparison no candidate of the
// source can make is one it lacks), and each shape with enough candidates gets a model of its
// own, fitted on its candidates alone; the rest keep the model fitted on every candidate.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pair_key.h"
#include "unsupervised/fellegi_sunter.h"

namespace lodmatch {

// A shape needs this many candidates for a model of its own: a few hundred pairs fit the
// levels of a handful of comparisons.
inline constexpr std::size_t shapeModelCandidates = 500;

struct ShapeModel {
    std::vector<int32_t> comparisons;  // the comparisons its sources' candidates can make
    std::size_t candidates = 0;
    FellegiSunterModel model;
};

struct ShapeModels {
    FellegiSunterModel pooled;       // fitted on every candidate
    std::vector<ShapeModel> shapes;  // the shapes with models of their own
    std::vector<int32_t> modelOf;    // per candidate: its shape's index, -1 for the pooled model
};

// Fits the pooled model as fitWithoutLabels does (matches expected: the smaller side's
// subjects), and with `byShape` a model per shape of at least shapeModelCandidates candidates
// (matches expected: the fewer of its distinct sources and targets). A shape holding every
// candidate has no model of its own. With `threads` above 1 the pooled model is fitted beside
// the shapes'.
ShapeModels fitShapeModels(const std::vector<int32_t>& levelCounts,
                           const std::vector<PairKey>& candidates, const LevelMatrix& levels,
                           const LevelMatrix& randomPairs, int32_t sourceCount, int32_t targetCount,
                           bool byShape, int32_t threads = 1);

// Each candidate's match weight under its model, expressed on the pooled model's prior: the
// model's weight plus its prior log-odds less the pooled model's, so one prior (the pooled
// lambda) turns every weight into a probability.
std::vector<double> shapeWeights(const ShapeModels& models, const LevelMatrix& levels,
                                 int32_t threads = 1);

}  // namespace lodmatch
