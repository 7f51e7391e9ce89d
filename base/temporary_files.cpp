/*
 * Creates uniquely named temporaries beside their final paths, records them while they live, and
 * removes them or gives them back when a signal interrupts the run. Creation, registration and
 * restore marks share one lock, which the cleanup thread takes after continuedFileWrites and then
 * keeps. That thread can only receive the signals if they are blocked before other threads start.
 * For runs that ended without cleanup, a later run reads the process id out of each leftover's
 * name and removes those whose process is gone.
 */
#include "base/temporary_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "base/failure.h"

namespace lodmatch {
namespace {

// Guards both registry() and restores(), which hand out references without locking: callers hold
// this mutex for as long as they use them.
std::mutex registryMutex;
std::set<std::string>& registry() {
    static std::set<std::string> paths;
    return paths;
}

// Keyed by the temporary's path. The cleanup walks the registry and looks each path up here, so a
// mark takes effect only while its path is registered as well.
std::map<std::string, FileRestore>& restores() {
    static std::map<std::string, FileRestore> files;
    return files;
}

// Has its own lock because names are drawn before the registry's lock is taken, and concurrent
// draws would otherwise race on the generator's state.
std::string randomLetters() {
    static std::mutex generatorMutex;
    static std::mt19937_64 generator{std::random_device{}()};
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::lock_guard lock(generatorMutex);
    std::string text(6, 'a');
    // The subtraction leaves out the array's terminating zero, so the index runs from 0 to 61.
    for (char& c : text) c = letters[generator() % (sizeof(letters) - 1)];
    return text;
}

// For "out/a.nt" in process 4321 this gives a name such as "out/a.nt.tmp4321.k3ZbQ9". ownerOf
// depends on this form.
std::string temporaryName(const std::string& finalPath) {
    return finalPath + ".tmp" + std::to_string(static_cast<long>(::getpid())) + "." +
           randomLetters();
}

// Enough draws that only a directory we cannot write into, not chance, makes all of them fail.
constexpr int maxNameDraws = 100;

// Takes a file or a whole directory tree; file system errors are dropped, so one stubborn path
// does not stop the removal of the others.
void removePath(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

sigset_t interruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// The process id in "<...>.tmp<pid>.<...>" or "<...>.old<pid>", or 0.
long ownerOf(const std::string& name) {
    for (const char* marker : {".tmp", ".old"}) {
        // The last marker counts, since the final name may contain one itself:
        // "a.tmp7.x.tmp4321.k3ZbQ9" belongs to 4321.
        std::size_t at = name.rfind(marker);
        if (at == std::string::npos) continue;
        at += 4;
        std::size_t end = at;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
        // At most nine digits keep the value within a long of any width, so std::stol cannot
        // throw.
        if (end == at || end - at > 9) continue;
        // "a.old42" yields 42, but "a.tmp42x" is not a name of this form and yields 0.
        if (end != name.size() && name[end] != '.') continue;
        return std::stol(name.substr(at, end - at));
    }
    return 0;
}

// Signal 0 only probes. A process of another user fails with EPERM rather than ESRCH and so counts
// as alive.
bool processIsGone(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

// Temporaries are created and registered under the registry's lock, which the interrupt
// cleanup holds until the process ends: one is either removed by the cleanup or never made.
int createTemporaryFile(const std::string& finalPath, std::string& temporaryPath) {
    for (int draw = 0; draw < maxNameDraws; ++draw) {
        temporaryPath = temporaryName(finalPath);
        std::lock_guard lock(registryMutex);
        const int descriptor = ::open(temporaryPath.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            registry().insert(temporaryPath);
            return descriptor;
        }
        // Only a taken name is worth another draw; any other error, such as a missing directory,
        // would meet the next name as well.
        if (errno != EEXIST) break;
    }
    failData("", finalPath, systemReason("cannot create output file"));
}

std::string createTemporaryDirectory(const std::string& finalPath) {
    for (int draw = 0; draw < maxNameDraws; ++draw) {
        const std::string path = temporaryName(finalPath);
        std::lock_guard lock(registryMutex);
        if (::mkdir(path.c_str(), 0777) == 0) {
            registry().insert(path);
            return path;
        }
        if (errno != EEXIST) break;
    }
    failData("", finalPath, systemReason("cannot create a temporary directory"));
}

void registerTemporary(const std::string& path) {
    std::lock_guard lock(registryMutex);
    registry().insert(path);
}

// Touches nothing on disk, and a path that is not recorded is no error.
void forgetTemporary(const std::string& path) {
    std::lock_guard lock(registryMutex);
    registry().erase(path);
    restores().erase(path);
}

int moveIntoTemporary(const std::string& path, FileRestore restore) {
    std::lock_guard lock(registryMutex);
    // The return value is read from errno before the lock is released, and a failed rename leaves
    // no mark behind.
    if (std::rename(restore.originalPath.c_str(), path.c_str()) != 0) return errno;
    restores()[path] = std::move(restore);
    return 0;
}

std::mutex& continuedFileWrites() {
    static std::mutex writes;
    return writes;
}

// The new mark replaces the old one whole, so it must carry all the bytes saved so far, not just
// the latest.
void registerRestore(const std::string& path, FileRestore restore) {
    std::lock_guard lock(registryMutex);
    restores()[path] = std::move(restore);
}

bool restoreFile(const std::string& path, const FileRestore& restore) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool restored = ::ftruncate(descriptor, static_cast<off_t>(restore.length)) == 0;
    // Latest first, because ranges may overlap. If "AB" at offset 10 became "CD" and then "EF",
    // the saved entries are "AB", "CD"; writing "CD" and then "AB" ends with the original bytes.
    for (auto at = restore.overwritten.rbegin(); restored && at != restore.overwritten.rend();
         ++at) {
        const std::string& bytes = at->second;
        restored = ::pwrite(descriptor, bytes.data(), bytes.size(),
                            static_cast<off_t>(at->first)) == static_cast<ssize_t>(bytes.size());
    }
    // close stands first so that it runs even after a failed step; the rename below then happens
    // only if every step succeeded, so a half-restored file never takes the original name.
    restored = ::close(descriptor) == 0 && restored;
    return restored && std::rename(path.c_str(), restore.originalPath.c_str()) == 0;
}

// The waiting thread is an ordinary thread, not a signal handler, so it may lock, allocate and
// print. It keeps only the pointer programName, whose text must therefore outlive it.
void installInterruptCleanup(const char* programName) {
    const sigset_t signals = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, programName] {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) return;
        // Held until the process ends, so no thread creates a temporary after the removal,
        // nor writes to a file after it is given back.
        continuedFileWrites().lock();
        registryMutex.lock();
        for (const std::string& path : registry()) {
            const auto restore = restores().find(path);
            if (restore == restores().end()) {
                removePath(path);
            } else if (!restoreFile(path, restore->second)) {
                std::cerr << programName << ": could not give back " << restore->second.originalPath
                          << "; its bytes are in " << path << std::endl;
            }
        }
        if (!registry().empty()) {
            std::cerr << programName << ": interrupted; removed " << registry().size()
                      << " temporary files" << std::endl;
        }
        // End by the signal itself, so the parent sees how the process ended.
        ::signal(signal, SIG_DFL);
        // The signal is blocked in this thread too, so raise would stay pending without this.
        // Should the process survive it, _exit reports the usual code, 130 for SIGINT (2).
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }).detach();
}

std::vector<std::string> removeStaleTemporaries(const std::string& directory,
                                                const std::vector<std::string>& prefixes) {
    std::vector<std::string> removed;
    std::error_code error;
    // With the error code passed in, a directory that cannot be opened gives no entries instead of
    // throwing.
    for (const auto& entry :
         std::filesystem::directory_iterator(directory.empty() ? "." : directory, error)) {
        const std::string name = entry.path().filename().string();
        bool ours = false;
        // rfind from position 0 tests only the start of the name. An empty prefix matches every
        // name; an empty list matches none.
        for (const std::string& prefix : prefixes) ours = ours || name.rfind(prefix, 0) == 0;
        if (!ours) continue;
        const long owner = ownerOf(name);
        // An owner of 0 means no process id was found and must not reach kill, where 0 addresses
        // the caller's whole process group.
        if (owner <= 0 || owner == static_cast<long>(::getpid()) || !processIsGone(owner)) continue;
        removePath(entry.path().string());
        removed.push_back(entry.path().string());
    }
    return removed;
}

}  // namespace lodmatch
