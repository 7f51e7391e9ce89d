// A gradient-boosted tree classifier over comparison vectors, through XGBoost: it learns from
// labelled rows which combinations of comparison values make a match, and gives every row a
// match probability. Missing comparisons (NaN) are handled by the trees themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lodmatch {

struct TreeSettings {
    int32_t rounds = 100;  // boosting rounds (trees)
    int32_t depth = 6;     // deepest split
    double learningRate = 0.3;
    int32_t threads = 1;
    uint64_t seed = 1;
};

// Rows of `columns` features, row after row.
struct FeatureRows {
    std::vector<float> values;
    int32_t columns = 0;
    std::size_t rows() const {
        return columns == 0 ? 0 : values.size() / static_cast<std::size_t>(columns);
    }
};

class BoostedTrees {
  public:
    // Trains on the rows with their labels (1 a match, 0 not). Fails (exit 1) on an empty
    // training set or when the library refuses the data.
    static BoostedTrees train(const FeatureRows& rows, const std::vector<float>& labels,
                              const TreeSettings& settings);
    // The model a save() wrote. Fails (exit 1) naming `path` on anything else.
    static BoostedTrees load(const std::string& path);

    // The match probability of each row.
    std::vector<float> predict(const FeatureRows& rows) const;
    // Writes the model as XGBoost's JSON, under a temporary name renamed into place.
    void save(const std::string& path) const;

  private:
    struct Handle;
    explicit BoostedTrees(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<Handle> handle_;
};

}  // namespace lodmatch
