/*
 * Holds a non-blocking exclusive flock for as long as a descriptor stays open, with -1 standing
 * for no lock. Moving the object hands the descriptor on, so one object at a time closes it.
 */
#include "base/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <utility>

#include "base/failure.h"
#include "base/temporary_files.h"

namespace lodmatch {

OutputLock::OutputLock(const std::string& stem) {
    const std::string path = stem + ".lock";
    // O_CLOEXEC matters for the lock itself: a program started by this process would otherwise
    // inherit the descriptor and could keep the stem locked after this run ends.
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor_ < 0) failData("", path, systemReason("cannot create the lock file"));
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor_);
        descriptor_ = -1;
        if (error == EWOULDBLOCK) {
            failData("", stem, "another run is writing to this output stem (" + path + ")");
        }
        failData("", path, systemReason("cannot lock", error));
    }
}

OutputLock::~OutputLock() {
    // The lock file is closed but not deleted. If it were unlinked, one run could hold the old
    // file while another locks a new one of the same name.
    if (descriptor_ >= 0) ::close(descriptor_);
}

OutputLock::OutputLock(OutputLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

OutputLock& OutputLock::operator=(OutputLock&& other) noexcept {
    // Without this test, assigning an object to itself would close its descriptor and drop the
    // lock.
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

void removeStaleTemporariesOf(const std::string& directory,
                              const std::vector<std::string>& prefixes, std::string_view program) {
    for (const std::string& path : removeStaleTemporaries(directory, prefixes)) {
        std::cerr << program << ": removed " << path << ", left by a run that was killed"
                  << std::endl;
    }
}

}  // namespace lodmatch
