// Temporary files and directories that a run creates beside its outputs, and their cleanup.
//
// A temporary is named "<final path>.tmp<pid>.<six random letters>" and created exclusively:
// a name that already exists (a planted symbolic link, say) is never opened, another name is
// drawn instead. Every live temporary is registered, so an interrupt (SIGINT, SIGTERM,
// SIGHUP) removes them before the process ends; the pid in the name lets a later run tell the
// leftovers of a killed process (SIGKILL, a power cut) from those of a live one.
#pragma once

#include <string>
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

// Blocks the interrupt signals in every thread started afterwards and starts one thread that
// waits for them, removes the registered temporaries and then ends the process by the same
// signal. Call first thing in main(), before any other thread starts.
void installInterruptCleanup(const char* programName);

// Removes the entries of `directory` whose name starts with one of `prefixes` and holds
// ".tmp<pid>." or ".old<pid>" for a process that no longer exists. Returns what it removed.
std::vector<std::string> removeStaleTemporaries(const std::string& directory,
                                                const std::vector<std::string>& prefixes);

}  // namespace lodmatch
