// An exclusive lock on an output stem, so two runs never mix their files under one name.
//
// The lock is flock() on "<stem>.lock": the kernel drops it when the descriptor closes, which
// happens when the lock object goes, or when the process ends in any way, killed included.
// A second run on a locked stem fails at once instead of waiting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lodmatch {

class OutputLock {
  public:
    OutputLock() = default;
    // Takes the lock on `stem` or fails (exit 1) naming it.
    explicit OutputLock(const std::string& stem);
    ~OutputLock();
    OutputLock(OutputLock&& other) noexcept;
    OutputLock& operator=(OutputLock&& other) noexcept;
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

  private:
    int descriptor_ = -1;
};

// Removes the leftovers of killed runs that the holder of a stem's lock may remove: entries
// of `directory` that start with one of the prefixes and carry the temporary mark of a
// process that no longer exists. Says on standard error what it removed, as `program`.
void removeStaleTemporariesOf(const std::string& directory,
                              const std::vector<std::string>& prefixes, std::string_view program);

}  // namespace lodmatch
