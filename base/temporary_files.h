// Temporary files and directories that a run creates beside its outputs, and their cleanup.
//
// A temporary is named "<final path>.tmp<pid>.<six random letters>" and created exclusively:
// a name that already exists (a planted symbolic link, say) is never opened, another name is
// drawn instead. Every live temporary is registered, so an interrupt (SIGINT, SIGTERM,
// SIGHUP) removes them before the process ends; the pid in the name lets a later run tell the
// leftovers of a killed process (SIGKILL, a power cut) from those of a live one.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lodmatch {

// Creates an empty file next to `finalPath` exclusively, never following a link; returns its
// descriptor and sets `temporaryPath`. The file is registered. Fails (exit 1) with the
// system's reason.
int createTemporaryFile(const std::string& finalPath, std::string& temporaryPath);

// Creates a directory next to `finalPath` exclusively and registers it; returns its path.
std::string createTemporaryDirectory(const std::string& finalPath);

// Paths removed (files, or directories with their contents) when the run is interrupted.
void registerTemporary(const std::string& path);
void forgetTemporary(const std::string& path);

// How a temporary that continues an existing file becomes that file again: its bytes beyond
// `length` are cut, the bytes saved before each overwrite are written back (latest first), and
// it is renamed to `originalPath`.
struct FileRestore {
    std::string originalPath;
    int64_t length = 0;
    std::vector<std::pair<int64_t, std::string>> overwritten;  // offset, bytes before
};

// Moves the file restore.originalPath to the registered temporary `path` and marks it as one
// to give back, as `restore` says, rather than remove when the run is interrupted (both at
// once, so an interrupt finds either the file in its place or the mark). Returns errno, or 0.
int moveIntoTemporary(const std::string& path, FileRestore restore);

// Replaces the restore mark of `path` (after more bytes were saved). forgetTemporary ends it.
void registerRestore(const std::string& path, FileRestore restore);

// Held around every write to a file registerRestore marks, and taken by the interrupt cleanup
// before it gives such files back (and then kept), so no write lands after a file is cut back.
// Taken before the registry's own lock, never after it.
std::mutex& continuedFileWrites();

// Gives the temporary `path` back as `restore` says; returns false (leaving the file where it
// is) when the system refuses.
bool restoreFile(const std::string& path, const FileRestore& restore);

// Blocks the interrupt signals in every thread started afterwards and starts one thread that
// waits for them, removes the registered temporaries (or gives back those registerRestore
// marks) and then ends the process by the same
// signal. Call first thing in main(), before any other thread starts.
void installInterruptCleanup(const char* programName);

// Removes the entries of `directory` whose name starts with one of `prefixes` and holds
// ".tmp<pid>." or ".old<pid>" for a process that no longer exists. Returns what it removed.
std::vector<std::string> removeStaleTemporaries(const std::string& directory,
                                                const std::vector<std::string>& prefixes);

}  // namespace lodmatch
