/*
 * Turns the source header and the label file into a series of split files. The settings are
 * checked first, then the pools are filled once, and a single split object is advanced from one
 * partition to the next. Each partition is encoded as soon as it is drawn, and the files are
 * committed together at the end.
 */
#include "labels/split_job.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "base/failure.h"
#include "base/output_file.h"
#include "labels/data_split.h"
#include "repository/repository_info.h"

namespace lodmatch {

std::string splitFileName(const SystemParameters& parameters, int32_t r) {
    const int size = std::snprintf(nullptr, 0, "%s_%02d_%.02f_%.02f_%03d", parameters.name.c_str(),
                                   parameters.folds, static_cast<double>(parameters.training),
                                   static_cast<double>(parameters.validation), r);
    // The first snprintf only measures the text; the extra byte takes the terminating null, which
    // the resize below drops again.
    std::string name(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(name.data(), name.size(), "%s_%02d_%.02f_%.02f_%03d", parameters.name.c_str(),
                  parameters.folds, static_cast<double>(parameters.training),
                  static_cast<double>(parameters.validation), r);
    name.resize(static_cast<std::size_t>(size));
    return name;
}

void checkSplitSettings(const SystemParameters& parameters, int32_t repeat) {
    if (parameters.folds == 0 || parameters.folds < -1) {
        failUsage("folds", std::to_string(parameters.folds), "must be -1 or at least 1");
    }
    if (repeat < 0) failUsage("repeat", std::to_string(repeat), "must not be negative");
    // In fold mode each file uses up one fold, so with 5 folds a repeat of 5 is the most nextSplit
    // can serve.
    if (parameters.folds > 0 && repeat > parameters.folds) {
        failUsage("repeat", std::to_string(repeat),
                  "must not exceed folds (" + std::to_string(parameters.folds) + ")");
    }
}

void runSplit(SystemParameters parameters, int32_t repeat) {
    checkSplitSettings(parameters, repeat);
    const RepositoryInfo info = readRepositoryInfo(parameters.src);
    checkSubjectIndex(parameters.src, info.subjectCount);
    const LabelSet labels = readLabelFile(parameters.label);
    DataSplit split;
    prepareSplit(split, labels, info.subjectCount, parameters.training, parameters.validation,
                 parameters.folds);
    // The files form one set: all are written as temporaries first, and when one cannot be
    // put in place, those already in place are removed again.
    std::vector<std::unique_ptr<OutputFile>> files;
    // Numbers run downwards: with a repeat of 3 the first partition drawn goes to 002 and the last
    // to 000. A repeat of 0 writes nothing.
    for (int32_t r = repeat - 1; r >= 0; --r) {
        nextSplit(split);
        files.push_back(
            std::make_unique<OutputFile>(parameters.output + splitFileName(parameters, r)));
        files.back()->write(encodeSplitFile(split));
    }
    std::vector<std::string> placed;
    try {
        for (const std::unique_ptr<OutputFile>& file : files) {
            file->commit();
            // Recorded only once its commit has returned, so the list holds just the files already
            // in place.
            placed.push_back(file->path());
        }
    } catch (...) {
        for (const std::string& path : placed) std::remove(path.c_str());
        throw;
    }
}

}  // namespace lodmatch
