// A job split over the ranks of an MPI launch (mpirun -np K lodmatch job=...): rank r runs
// share r+1 of K of the block and match stages, rank 0 joins the shares' files and runs the
// stages that are cheap (alignment, configuration). The ratio filter's ranks each read a share
// of the score file and exchange their best scores. Every file comes out byte for byte as one
// process writes it.
#pragma once

#include "base/command_line.h"
#include "distributed/mpi_session.h"

namespace lodmatch {

// Runs the job of `options` on this rank. Auto shares reading, candidate picking and
// comparison (unless it applies a learned model or trees); jobs other than block, match,
// filter, default and auto run whole on rank 0 while the other ranks wait. Throws Failure when
// this rank's part fails.
void runJobOnRanks(const OptionMap& options, const MpiSession& mpi);

}  // namespace lodmatch
