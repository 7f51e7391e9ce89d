// The "auto" job: unsupervised matching. It aligns predicates, generates candidates by
// meta-blocking, compares every candidate with a measure per aligned predicate pair, fits a
// Fellegi-Sunter model without labels, and keeps the pairs whose match probability reaches the
// threshold under a cardinality rule.
//
// Writes <output><name> + ".align", ".block", ".score" (plain: the match probability of every
// candidate, in block order), ".result" and ".model" (a text description of what it learned).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/pair_key.h"
#include "base/rank_exchange.h"
#include "base/system_parameters.h"
#include "unsupervised/link_selection.h"

namespace lodmatch {

struct AutoSettings {
    float threshold = 0.5f;  // match probability a link needs
    Cardinality cardinality = Cardinality::oneToOne;
    int32_t candidates = 10;      // best targets kept per source subject
    int32_t randomPairs = 50000;  // random pairs from which u is estimated
    // Also every other text measure on each compared text pair, and the whole subjects' token
    // cosine: more evidence for a classifier, which weighs correlated comparisons itself (the
    // Fellegi-Sunter model would count them twice).
    bool allTextMeasures = false;
    // Keep each comparison's value of each candidate; when false, only their sum (what link
    // selection orders pairs of one probability by), which spares memory on large inputs.
    bool valuesPerComparison = true;
    // RDF files whose owl:disjointWith declarations rule out candidates (ontology=).
    std::vector<std::string> ontologies;
    // refine=trees: trees trained on the model's confident decisions choose the links.
    bool refineWithTrees = false;
    // refine=auto (the default): so do they when the model is unsure of many pairs (see
    // unsureShare); refine=none: never.
    bool refineWhenUnsure = true;
    // Under several ranks, the ranks share reading the subjects, picking candidates and
    // comparing them; rank 0 fits the model and writes every file.
    RankExchange ranks;
};

// Reads threshold= (a number from 0 to 1), cardinality= (1:1, 1:n, n:1, n:m) and candidates=
// (a whole number from 1 to 1000), ontology= (a comma-separated list of files) and refine=
// (auto, trees or none; trees not with model=); fails with a usage error (exit 2) on anything
// else.
AutoSettings readAutoSettings(const OptionMap& options);

// The auto job without self-training (see auto_run.h); under several ranks (`ranks`), every
// rank calls it.
void runAuto(const OptionMap& options, SystemParameters parameters, const RankExchange& ranks = {});

// Writes what a finished auto run leaves: <output><name>.score (every candidate's probability,
// in block order), .result (the links) and, unless `modelText` is empty, .model; then prints and
// logs "Auto,<name>,<seconds since start>,<candidates>,<links>".
void writeAutoRun(const SystemParameters& parameters, int64_t start,
                  const std::vector<PairKey>& candidates, const std::vector<float>& probabilities,
                  const std::vector<ScoredPair>& links, const std::string& modelText);

// Writes a plain score file: every pair with its match probability, in the pairs' order.
void writePlainScores(const std::string& path, const std::vector<PairKey>& pairs,
                      const std::vector<float>& probabilities);

}  // namespace lodmatch
