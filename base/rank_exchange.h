// The processes of one run split over several ranks (an MPI launch), as the stages that share
// work see them: this rank's place, and the two exchanges they need, every rank's items joined
// in rank order and the highest of each element of an array. A run alone is rank 0 of 1 and
// exchanges nothing.
//
// The exchanges are functions rather than MPI itself, so that the stages do not depend on MPI
// and tests can join ranks that are threads of one process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/shard.h"

namespace lodmatch {

struct RankExchange {
    int32_t rank = 0;
    int32_t size = 1;
    // Called on every rank at once with its bytes. On rank 0, or on every rank with `toAll`,
    // calls `room` with the total byte count and writes every rank's bytes, in rank order, to
    // the memory it returns; elsewhere `room` is not called.
    using Room = std::function<std::byte*(int64_t totalBytes)>;
    std::function<void(std::span<const std::byte> mine, bool toAll, const Room& room)> join;
    // Called on every rank at once with arrays of one length: raises each element on every
    // rank to its highest over the ranks.
    std::function<void(std::span<float> values)> raiseToHighest;

    bool alone() const { return size <= 1; }
    bool first() const { return rank == 0; }
    // This rank's part of [0, count): [count*rank/size, count*(rank+1)/size).
    IdRange share(int64_t count) const { return Shard{rank, size}.share(count); }
};

// Every rank's `mine`, in rank order: on every rank with `toAll`, otherwise on rank 0 alone
// (the other ranks get an empty vector). Alone, `mine` itself.
template <typename Vector>
Vector joinOverRanks(const RankExchange& ranks, Vector mine, bool toAll) {
    if (ranks.alone()) return mine;
    using Item = typename Vector::value_type;
    Vector joined;
    ranks.join(std::as_bytes(std::span(mine.data(), mine.size())), toAll, [&](int64_t bytes) {
        joined.resize(static_cast<std::size_t>(bytes) / sizeof(Item));
        return reinterpret_cast<std::byte*>(joined.data());
    });
    return joined;
}

}  // namespace lodmatch
