// The process's place in an MPI launch (mpirun -np K lodmatch ...): its rank, the number of
// ranks, and the few collective steps a split run needs. Outside a launch nothing of MPI is
// started, so a plain run pays nothing for it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/rank_exchange.h"

namespace lodmatch {

class MpiSession {
  public:
    // True when an MPI launcher started this process (its environment says so).
    static bool launched();

    // Initialises MPI. REQUIRES: launched(), once per process.
    MpiSession();
    ~MpiSession();  // finalises MPI
    MpiSession(const MpiSession&) = delete;
    MpiSession& operator=(const MpiSession&) = delete;

    int32_t rank() const { return rank_; }
    int32_t size() const { return size_; }

    // Waits until every rank has come here.
    void barrier() const;

    // This rank's place and a join of every rank's bytes, for the stages that share work.
    RankExchange exchange() const;

    // Ends every rank of the launch with `exitCode`: one rank's failure fails the run instead
    // of leaving the others waiting.
    [[noreturn]] void abortAll(int exitCode) const;

  private:
    int32_t rank_ = 0;
    int32_t size_ = 1;
};

}  // namespace lodmatch
