/*
 * Trains, applies, stores and reloads a boosted-tree classifier through XGBoost's C interface.
 * Feature rows are wrapped in a library matrix that lives for a single train or predict call,
 * while the booster sits in a shared handle, so copies of a BoostedTrees use the same model.
 * Training and loading both end by handing a filled handle to the private constructor, and
 * predicting and saving read from it.
 */
#include "supervised/boosted_trees.h"

#include <xgboost/c_api.h>

#include <limits>
#include <string>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/output_file.h"

namespace lodmatch {
namespace {

// Fails with the library's own explanation when a call did not succeed.
void check(int status, const std::string& what) {
    // The library reports failure by a nonzero status and keeps the message aside, so it is
    // fetched before another call can replace it.
    if (status != 0) failData("boosted trees", what, XGBGetLastError());
}

// A data matrix freed when it goes out of scope.
class Matrix {
  public:
    explicit Matrix(const FeatureRows& rows) {
        // NaN is named as the missing marker; 0 and negative values count as present.
        check(XGDMatrixCreateFromMat(rows.values.data(), rows.rows(),
                                     static_cast<bst_ulong>(rows.columns),
                                     std::numeric_limits<float>::quiet_NaN(), &handle_),
              "matrix");
    }
    ~Matrix() { XGDMatrixFree(handle_); }
    // A copy would free the same library handle twice.
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
    DMatrixHandle get() const { return handle_; }

  private:
    DMatrixHandle handle_ = nullptr;
};

}  // namespace

struct BoostedTrees::Handle {
    BoosterHandle booster = nullptr;
    // The handle exists before its booster is created, so the pointer can still be null here.
    ~Handle() {
        if (booster) XGBoosterFree(booster);
    }
};

BoostedTrees BoostedTrees::train(const FeatureRows& rows, const std::vector<float>& labels,
                                 const TreeSettings& settings) {
    // rows() is also 0 when `columns` is 0, so rows without features stop here too.
    if (rows.rows() == 0 || labels.size() != rows.rows()) {
        failData("boosted trees", "training", "no labelled rows to learn from");
    }
    const Matrix matrix(rows);
    check(XGDMatrixSetFloatInfo(matrix.get(), "label", labels.data(), labels.size()), "labels");
    auto handle = std::make_shared<Handle>();
    const DMatrixHandle matrices[] = {matrix.get()};
    check(XGBoosterCreate(matrices, 1, &handle->booster), "create");
    // Parameters travel as text and must be set before the first round; a rate of 0.3 is sent as
    // "0.300000".
    const auto set = [&](const char* name, const std::string& value) {
        check(XGBoosterSetParam(handle->booster, name, value.c_str()), name);
    };
    set("objective", "binary:logistic");
    set("tree_method", "hist");
    set("max_depth", std::to_string(settings.depth));
    set("eta", std::to_string(settings.learningRate));
    set("nthread", std::to_string(settings.threads));
    set("seed", std::to_string(settings.seed));
    set("verbosity", "0");
    for (int32_t round = 0; round < settings.rounds; ++round) {
        check(XGBoosterUpdateOneIter(handle->booster, round, matrix.get()), "training round");
    }
    return BoostedTrees(std::move(handle));
}

std::vector<float> BoostedTrees::predict(const FeatureRows& rows) const {
    if (rows.rows() == 0) return {};
    // Rows of another width would be read as other features (the library accepts fewer).
    bst_ulong features = 0;
    check(XGBoosterGetNumFeature(handle_->booster, &features), "predict");
    if (features != static_cast<bst_ulong>(rows.columns)) {
        failData("boosted trees", "predict",
                 "the classifier reads " + std::to_string(features) + " inputs, the rows hold " +
                     std::to_string(rows.columns));
    }
    const Matrix matrix(rows);
    bst_ulong length = 0;
    const float* result = nullptr;
    // The zeros ask for the normal output, which is a probability under binary:logistic, from the
    // whole set of trees and outside training.
    check(XGBoosterPredict(handle_->booster, matrix.get(), 0, 0, 0, &length, &result), "predict");
    if (length != rows.rows()) failData("boosted trees", "predict", "one value per row expected");
    // The library owns `result` and may reuse it on a later call, so the values are copied out.
    return std::vector<float>(result, result + length);
}

void BoostedTrees::save(const std::string& path) const {
    bst_ulong length = 0;
    const char* bytes = nullptr;
    check(XGBoosterSaveModelToBuffer(handle_->booster, R"({"format": "json"})", &length, &bytes),
          path);
    OutputFile file(path);
    file.write(bytes, length);
    file.commit();
}

BoostedTrees BoostedTrees::load(const std::string& path) {
    const ByteBuffer bytes = readRequiredFile(path);
    auto handle = std::make_shared<Handle>();
    // No matrix is needed here, because the trees come from the saved bytes.
    check(XGBoosterCreate(nullptr, 0, &handle->booster), path);
    check(XGBoosterLoadModelFromBuffer(handle->booster, bytes.data(), bytes.size()), path);
    return BoostedTrees(std::move(handle));
}

}  // namespace lodmatch
