// The best score seen for each subject id. Ids below a bound live in a plain array, which a
// pass over tens of millions of scored pairs reaches far faster than a hash table; larger or
// negative ids (which no repository of this size holds) go to a table, so a damaged file
// cannot make the array huge.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/hash_map.h"
#include "base/rank_exchange.h"

namespace lodmatch {

class BestScores {
  public:
    // Raises the best of `id` to `score` when higher.
    void raise(int32_t id, float score) {
        if (id >= 0 && id < arrayLimit) {
            const auto at = static_cast<std::size_t>(id);
            if (at >= best_.size()) best_.resize(std::max(at + 1, best_.size() * 2), none);
            best_[at] = std::max(best_[at], score);
            return;
        }
        auto [found, added] = others_.try_emplace(id, score);
        if (!added) found->second = std::max(found->second, score);
    }

    // Raises every best to the other's where that is higher.
    void raiseTo(const BestScores& other) {
        if (best_.size() < other.best_.size()) best_.resize(other.best_.size(), none);
        for (std::size_t i = 0; i < other.best_.size(); ++i)
            best_[i] = std::max(best_[i], other.best_[i]);
        for (const auto& [id, score] : other.others_) raise(id, score);
    }

    // Raises every best to the highest that any rank saw; every rank calls it at once.
    void raiseOverRanks(const RankExchange& ranks) {
        if (ranks.alone()) return;
        // The arrays first take one length, the longest.
        std::size_t length = 0;
        for (std::size_t size : joinOverRanks(ranks, std::vector<std::size_t>{best_.size()}, true))
            length = std::max(length, size);
        best_.resize(length, none);
        ranks.raiseToHighest(best_);
        std::vector<int32_t> ids;
        std::vector<float> scores;
        for (const auto& [id, score] : others_) {
            ids.push_back(id);
            scores.push_back(score);
        }
        ids = joinOverRanks(ranks, std::move(ids), true);
        scores = joinOverRanks(ranks, std::move(scores), true);
        for (std::size_t i = 0; i < ids.size(); ++i) raise(ids[i], scores[i]);
    }

    // The best of `id`. REQUIRES: raise(id, ...) before.
    float at(int32_t id) const {
        if (id >= 0 && static_cast<std::size_t>(id) < best_.size())
            return best_[static_cast<std::size_t>(id)];
        return others_.at(id);
    }

  private:
    static constexpr int32_t arrayLimit = 1 << 26;  // 256 MiB of floats at most
    static constexpr float none = -std::numeric_limits<float>::infinity();
    std::vector<float> best_;
    HashMap<int32_t, float> others_;
};

}  // namespace lodmatch
