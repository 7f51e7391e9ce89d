#include "distributed/mpi_session.h"

#include <mpi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lodmatch {

bool MpiSession::launched() {
    // Open MPI, MPICH (Hydra) and Slurm's PMI each set one of these in every rank.
    for (const char* variable : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"}) {
        if (std::getenv(variable) != nullptr) return true;
    }
    return false;
}

MpiSession::MpiSession() {
    MPI_Init(nullptr, nullptr);
    int rank = 0;
    int size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    rank_ = rank;
    size_ = size;
}

MpiSession::~MpiSession() {
    MPI_Finalize();
}

void MpiSession::barrier() const {
    MPI_Barrier(MPI_COMM_WORLD);
}

namespace {

// MPI counts are ints: items travel in pieces of at most 2^30.
constexpr int64_t pieceItems = int64_t{1} << 30;

// Every rank's byte count, on every rank.
std::vector<int64_t> byteCounts(int64_t mine, int32_t ranks) {
    std::vector<int64_t> counts(static_cast<std::size_t>(ranks));
    MPI_Allgather(&mine, 1, MPI_INT64_T, counts.data(), 1, MPI_INT64_T, MPI_COMM_WORLD);
    return counts;
}

// Runs `step(offset, count)` over `items` items in pieces MPI can count.
template <typename Step>
void inPieces(int64_t items, Step step) {
    for (int64_t done = 0; done < items; done += pieceItems)
        step(done, static_cast<int>(std::min(pieceItems, items - done)));
}

}  // namespace

RankExchange MpiSession::exchange() const {
    RankExchange ranks;
    ranks.rank = rank_;
    ranks.size = size_;
    ranks.join = [self = rank_, size = size_](std::span<const std::byte> mine, bool toAll,
                                              const RankExchange::Room& room) {
        const std::vector<int64_t> counts = byteCounts(static_cast<int64_t>(mine.size()), size);
        const bool receives = toAll || self == 0;
        int64_t total = 0;
        for (int64_t count : counts) total += count;
        std::byte* joined = receives ? room(total) : nullptr;
        int64_t offset = 0;
        for (int32_t from = 0; from < size; ++from) {
            const int64_t bytes = counts[static_cast<std::size_t>(from)];
            std::byte* at = receives ? joined + offset : nullptr;
            if (from == self && receives && bytes > 0) std::memcpy(at, mine.data(), mine.size());
            if (toAll) {
                // The root's bytes are in place already; the others receive them.
                inPieces(bytes, [&](int64_t done, int count) {
                    MPI_Bcast(at + done, count, MPI_BYTE, from, MPI_COMM_WORLD);
                });
            } else if (from != 0 && from == self) {
                inPieces(bytes, [&](int64_t done, int count) {
                    MPI_Send(mine.data() + done, count, MPI_BYTE, 0, 0, MPI_COMM_WORLD);
                });
            } else if (from != 0 && self == 0) {
                inPieces(bytes, [&](int64_t done, int count) {
                    MPI_Recv(at + done, count, MPI_BYTE, from, 0, MPI_COMM_WORLD,
                             MPI_STATUS_IGNORE);
                });
            }
            offset += bytes;
        }
    };
    ranks.raiseToHighest = [](std::span<float> values) {
        inPieces(static_cast<int64_t>(values.size()), [&](int64_t done, int count) {
            MPI_Allreduce(MPI_IN_PLACE, values.data() + done, count, MPI_FLOAT, MPI_MAX,
                          MPI_COMM_WORLD);
        });
    };
    return ranks;
}

void MpiSession::abortAll(int exitCode) const {
    MPI_Abort(MPI_COMM_WORLD, exitCode);
    std::_Exit(exitCode);
}

}  // namespace lodmatch
