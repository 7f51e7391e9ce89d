#include "base/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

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
    stream_.rdbuf(buffer_.get());
}

OutputFile::~OutputFile() {
    if (committed_) return;
    buffer_->close();
    std::error_code ignored;
    std::filesystem::remove(temporaryPath_, ignored);
    forgetTemporary(temporaryPath_);
}

void OutputFile::write(const void* data, std::size_t size) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size; done += piece) {
        stream_.write(bytes + done, static_cast<std::streamsize>(std::min(piece, size - done)));
    }
}

void OutputFile::commit() {
    errno = 0;
    stream_.flush();
    const bool written = stream_.good();
    int error = errno;
    const bool closed = buffer_->close() != nullptr;
    if (closed && written) error = 0;
    if (error == 0 && !closed) error = errno;
    if (!written || !closed) failData("", path_, systemReason("write failed", error));
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        failData("", path_, systemReason("cannot move into place"));
    }
    forgetTemporary(temporaryPath_);
    committed_ = true;
}

void writeWholeFile(const std::string& path, const ByteBuffer& bytes) {
    OutputFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace lodmatch
