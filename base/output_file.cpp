#include "base/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

#include "base/failure.h"
#include "base/temporary_files.h"

namespace lodmatch {
namespace {

constexpr std::size_t streamBufferBytes = std::size_t{1} << 16;

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)), stream_(nullptr) {
    const int descriptor = createTemporaryFile(path_, temporaryPath_);
    buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(
        descriptor, std::ios::out | std::ios::binary, streamBufferBytes);
    // A stream built on a null buffer starts in the bad state; rdbuf() installs the buffer and
    // clears that state. The buffer owns the descriptor from here on and closes it.
    stream_.rdbuf(buffer_.get());
}

OutputFile::OutputFile(std::string path, const std::string& existing)
    : path_(std::move(path)), stream_(nullptr) {
    // An exclusive name is drawn as for any output; the existing file then takes its place.
    ::close(createTemporaryFile(path_, temporaryPath_));
    restore_ = std::make_unique<FileRestore>(FileRestore{existing, 0, {}});
    {
        std::error_code error;
        const auto length = std::filesystem::file_size(existing, error);
        if (!error) restore_->length = static_cast<int64_t>(length);
    }
    // The length is recorded before the move because the record is handed over together with it.
    if (const int error = moveIntoTemporary(temporaryPath_, *restore_); error != 0) {
        std::remove(temporaryPath_.c_str());
        forgetTemporary(temporaryPath_);
        failData("", existing, systemReason("cannot move it to " + temporaryPath_, error));
    }
    // Opened for reading too, since overwrite() reads the old bytes back through this descriptor.
    // O_APPEND must stay out: on Linux it makes pwrite() append whatever the offset, and
    // copy_file_range() refuses such a descriptor.
    const int descriptor = ::open(temporaryPath_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0 || ::lseek(descriptor, 0, SEEK_END) < 0) {
        const int error = errno;
        if (descriptor >= 0) ::close(descriptor);
        // The destructor does not run for an object whose constructor fails, so the file is given
        // back here. The error was saved first because close() may change errno.
        const auto lock = writing();
        giveBack();
        failData("", existing, systemReason("cannot open it to write on", error));
    }
    buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(
        descriptor, std::ios::out | std::ios::binary, streamBufferBytes);
    stream_.rdbuf(buffer_.get());
}

OutputFile::~OutputFile() {
    if (committed_) return;
    const auto lock = writing();
    // Closing flushes what is still buffered, so it must come before giveBack(): flushed later,
    // those bytes would land in a file already restored.
    buffer_->close();
    if (restore_) {
        giveBack();
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(temporaryPath_, ignored);
    forgetTemporary(temporaryPath_);
}

// A new file gets a lock object that holds no mutex, so callers need not tell the two cases apart.
// The mutex is not recursive: code holding this lock must not call write() or another method that
// takes it.
std::unique_lock<std::mutex> OutputFile::writing() const {
    return restore_ ? std::unique_lock<std::mutex>(continuedFileWrites())
                    : std::unique_lock<std::mutex>();
}

void OutputFile::giveBack() {
    if (!restoreFile(temporaryPath_, *restore_)) {
        // Left under the temporary name rather than removed: its bytes are not ours to lose.
        std::cerr << "lodmatch: " << restore_->originalPath << ": could not give it back"
                  << "; its bytes are in " << temporaryPath_ << std::endl;
    }
    forgetTemporary(temporaryPath_);
}

void OutputFile::write(const void* data, std::size_t size) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    const auto* bytes = static_cast<const char*>(data);
    // The lock is taken anew for each piece, so 2.5 MiB go out under three holds and an interrupt
    // can come in between. A failed write is kept in the stream's state until commit() looks at
    // it.
    for (std::size_t done = 0; done < size; done += piece) {
        const auto lock = writing();
        stream_.write(bytes + done, static_cast<std::streamsize>(std::min(piece, size - done)));
    }
}

void OutputFile::appendFileBytes(const std::string& source, int64_t offset, int64_t bytes) {
    {
        const auto lock = writing();
        // Bytes still in the buffer belong before the copied ones; without the flush they would
        // land after them.
        stream_.flush();
    }
    const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) failData("", source, systemReason("cannot read file"));
    const int output = buffer_->fd();
    auto position = static_cast<off_t>(offset);
    bool kernelCopies = true;
    std::vector<char> piece;
    // In pieces, each under the write lock, so an interrupt waits for one piece at most.
    constexpr int64_t kernelPiece = int64_t{1} << 26;
    for (int64_t left = bytes; left > 0;) {
        const auto lock = writing();
        ssize_t moved = -1;
        if (kernelCopies) {
            // The kernel advances `position` in the source and, given no output offset, the
            // descriptor's own position, so later stream writes follow the copied bytes. When it
            // refuses, `left` and `position` are unchanged and the other branch carries on from
            // the same byte, even midway.
            moved = ::copy_file_range(input, &position, output, nullptr,
                                      static_cast<std::size_t>(std::min(left, kernelPiece)), 0);
            // Not between these files (another file system, an old kernel): copied here.
            if (moved < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopies = false;
                continue;
            }
        } else {
            piece.resize(std::size_t{1} << 20);
            moved = ::pread(input, piece.data(),
                            static_cast<std::size_t>(std::min<int64_t>(left, 1 << 20)), position);
            if (moved > 0) {
                stream_.write(piece.data(), moved);
                stream_.flush();
                position += moved;
            }
        }
        if (moved < 0 && errno == EINTR) continue;
        // Zero means the source ended early: copying 50 bytes from offset 100 of a 120-byte file
        // moves 20, then gets 0 with 30 left and fails.
        if (moved <= 0) {
            const int error = errno;
            ::close(input);
            if (moved == 0) failData("", source, "ends before the bytes to copy do");
            failData("", path_, systemReason("cannot copy " + source + " into it", error));
        }
        left -= moved;
    }
    ::close(input);
}

void OutputFile::overwrite(int64_t offset, const void* data, std::size_t size) {
    const auto lock = writing();
    stream_.flush();
    if (restore_ && offset < restore_->length) {
        std::string before(static_cast<std::size_t>(std::min<int64_t>(restore_->length - offset,
                                                                      static_cast<int64_t>(size))),
                           '\0');
        if (::pread(buffer_->fd(), before.data(), before.size(), static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(before.size())) {
            failData("", path_, systemReason("cannot read the bytes to write over"));
        }
        restore_->overwritten.emplace_back(offset, std::move(before));
        registerRestore(temporaryPath_, *restore_);
    }
    writeAllAt(buffer_->fd(), data, size, offset, path_, "write failed");
}

void OutputFile::commit() {
    // Held until the file is in place and forgotten: an interrupt meanwhile finds it done.
    const auto lock = writing();
    errno = 0;
    stream_.flush();
    const bool written = stream_.good();
    // Saved before close() can change errno. close() also runs after a failed flush, and its own
    // error is used when the flush left none.
    int error = errno;
    const bool closed = buffer_->close() != nullptr;
    if (closed && written) error = 0;
    if (error == 0 && !closed) error = errno;
    if (!written || !closed) failData("", path_, systemReason("write failed", error));
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        failData("", path_, systemReason("cannot move into place"));
    }
    forgetTemporary(temporaryPath_);
    // Set last: until the rename has succeeded, the destructor still has to undo the file.
    committed_ = true;
}

void writeAllAt(int descriptor, const void* data, std::size_t size, int64_t offset,
                const std::string& path, std::string_view reason) {
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t moved = ::pwrite(descriptor, bytes + done, size - done,
                                       static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) failData("", path, systemReason(reason, moved == 0 ? EIO : errno));
        done += static_cast<std::size_t>(moved);
    }
}

void writeWholeFile(const std::string& path, const ByteBuffer& bytes) {
    OutputFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace lodmatch
