#include "distributed/mpi_session.h"

#include <mpi.h>

#include <cstdlib>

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

void MpiSession::abortAll(int exitCode) const {
    MPI_Abort(MPI_COMM_WORLD, exitCode);
    std::_Exit(exitCode);
}

}  // namespace lodmatch
