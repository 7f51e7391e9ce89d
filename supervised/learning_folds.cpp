#include "supervised/learning_folds.h"

#include <algorithm>
#include <random>

namespace lodmatch {

HashMap<int32_t, int32_t> assignFolds(const LabelSet& labels, int32_t folds, uint64_t seed) {
    std::vector<int32_t> sources;
    for (PairKey key : labels) sources.push_back(pairSource(key));
    // Sorted first: the shuffle then depends on the seed only, not on the set's order.
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    std::mt19937_64 generator(seed);
    std::shuffle(sources.begin(), sources.end(), generator);
    HashMap<int32_t, int32_t> fold;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        fold[sources[i]] = static_cast<int32_t>(i % static_cast<std::size_t>(folds));
    }
    return fold;
}

}  // namespace lodmatch
