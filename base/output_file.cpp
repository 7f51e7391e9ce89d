#include "base/output_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/failure.h"

namespace lodmatch {

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)),
      temporaryPath_(path_ + ".tmp" + std::to_string(static_cast<long>(::getpid()))) {
    stream_.open(temporaryPath_, std::ios::binary | std::ios::trunc);
    if (!stream_) failData("", path_, "cannot create output file");
}

OutputFile::~OutputFile() {
    if (committed_) return;
    stream_.close();
    std::error_code ignored;
    std::filesystem::remove(temporaryPath_, ignored);
}

void OutputFile::write(const void* data, std::size_t size) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size; done += piece) {
        stream_.write(bytes + done, static_cast<std::streamsize>(std::min(piece, size - done)));
    }
}

void OutputFile::commit() {
    stream_.flush();
    const bool written = stream_.good();
    stream_.close();
    if (!written || stream_.fail()) failData("", path_, "write failed (disk full?)");
    std::error_code error;
    std::filesystem::rename(temporaryPath_, path_, error);
    if (error) failData("", path_, "cannot move into place: " + error.message());
    committed_ = true;
}

void writeWholeFile(const std::string& path, const ByteBuffer& bytes) {
    OutputFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace lodmatch
