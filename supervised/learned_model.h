// The text file that describes a learned model (".learned"): which XGBoost file holds the
// classifier and its threshold and cardinality, or which configuration file holds a searched
// configuration; and the comparisons its inputs are, in order. The learn job
// writes it; job=auto model=FILE reads it and applies the classifier to other data compared
// the same way.
#pragma once

#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/system_parameters.h"
#include "unsupervised/comparison_plan.h"
#include "unsupervised/link_selection.h"

namespace lodmatch {

// A model is a classifier with its probability threshold and cardinality, or a configuration
// (learned by one of the clearn searches) that keeps links by its own threshold and filtering
// ratio.
struct LearnedModel {
    std::string classifier;     // file name of the classifier, beside the model file
    std::string configuration;  // or file name of the configuration, beside the model file
    float threshold = 0.5f;
    Cardinality cardinality = Cardinality::oneToOne;
    bool unsupervisedWeight = false;       // the classifier also reads the auto job's match weight
    std::vector<std::string> comparisons;  // "measure<TAB>source<TAB>target", in input order
};

std::vector<std::string> comparisonNames(const std::vector<PlannedComparison>& plan);

// Writes the model, then `notes` (further lines for the reader of the file).
void writeLearnedModel(const std::string& path, const LearnedModel& model,
                       const std::string& notes);

// Reads a model file. Fails (exit 1) naming the file when it lacks a line, a value is out of
// range, or the classifier or configuration is named by anything but a plain file name.
LearnedModel readLearnedModel(const std::string& path);

// job=auto with model=FILE: candidates and comparisons as the learn job made them, then the
// file's classifier, threshold (threshold= overrides it) and cardinality (cardinality= too),
// or its configuration, which keeps its own threshold and filtering ratio.
// Fails (exit 1) when this data's comparisons differ from the model's.
void runAutoWithLearnedModel(const OptionMap& options, SystemParameters parameters);

}  // namespace lodmatch
