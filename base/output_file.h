// Output files that appear under their final name only when complete.
//
// An OutputFile writes to an exclusive temporary next to <path> (see temporary_files.h) and
// renames it to <path> in commit(). Destroying an uncommitted OutputFile removes the temporary
// file, so an interrupted or failed run never leaves a file that looks finished. The stream's
// error state is sticky: callers write freely and commit() reports the first failure, naming
// the file and the system's reason.
#pragma once

#include <ext/stdio_filebuf.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "base/binary_io.h"
#include "base/temporary_files.h"

namespace lodmatch {

class OutputFile {
  public:
    // Creates the temporary file; fails (exit 1) when that is impossible.
    explicit OutputFile(std::string path);
    // Continues the file at `existing` instead of an empty one: it is moved to the temporary
    // name and what is written goes after its bytes. A failed or interrupted run gives it back
    // under its own name with the bytes it had. Fails (exit 1) when it cannot be moved or
    // opened, leaving it where it was.
    OutputFile(std::string path, const std::string& existing);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes to a continued file go through write(), appendFileBytes() and overwrite(), which
    // keep them from landing after an interrupt has given the file back.
    std::ostream& stream() { return stream_; }
    const std::string& path() const { return path_; }
    // Where the bytes are until commit(): other processes may write their parts into it.
    const std::string& temporaryPath() const { return temporaryPath_; }

    // Writes in pieces of at most 1 MiB: one huge write() is several times slower on Linux
    // than the same bytes in moderate pieces.
    void write(const void* data, std::size_t size);
    void write(const ByteBuffer& bytes) { write(bytes.data(), bytes.size()); }

    // Appends `bytes` bytes of the file at `source` from byte `offset` on, copied by the kernel
    // where it can (no pass through this process's memory); fails (exit 1) when `source` is
    // shorter or cannot be read.
    void appendFileBytes(const std::string& source, int64_t offset, int64_t bytes);

    // Writes `size` bytes at byte `offset` over what the file holds there (first saving the
    // bytes of a continued file it replaces); fails (exit 1) when the system refuses.
    void overwrite(int64_t offset, const void* data, std::size_t size);

    // Flushes, checks every write, closes and renames into place; fails (exit 1) on any error.
    void commit();

  private:
    // Gives a continued file back under its own name, or says where its bytes are.
    // REQUIRES: the lock of writing() held.
    void giveBack();
    // For a continued file, the lock of continuedFileWrites(); for others, none.
    std::unique_lock<std::mutex> writing() const;

    std::string path_;
    std::string temporaryPath_;
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;
    std::ostream stream_;
    bool committed_ = false;
    std::unique_ptr<FileRestore> restore_;  // for a continued file: how to give it back
};

// Writes a whole file at once through an OutputFile.
void writeWholeFile(const std::string& path, const ByteBuffer& bytes);

// Writes the `size` bytes at `data` at byte `offset` of the open file `descriptor`, going on
// after an interrupt or a short write; fails (exit 1) naming `path` and `reason` when the
// system refuses.
void writeAllAt(int descriptor, const void* data, std::size_t size, int64_t offset,
                const std::string& path, std::string_view reason);

}  // namespace lodmatch
