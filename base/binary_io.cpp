#include "base/binary_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

#include "base/failure.h"
#include "base/input_file.h"

namespace lodmatch {
namespace {

// A 32-bit length needs at most five 7-bit groups.
constexpr int maxVarLengthBytes = 5;

template <typename T>
T readRaw(ByteCursor& cursor) {
    return cursor.take<T>();
}

template <typename T>
T readRaw(std::istream& in, std::string_view source) {
    T value{};
    in.read(reinterpret_cast<char*>(&value), sizeof(T));
    // With 3 of 4 bytes left in the stream the read delivers 3 and fails here, so a half-filled
    // value is never returned.
    if (in.gcount() != static_cast<std::streamsize>(sizeof(T))) {
        failData("", source, "unexpected end of file");
    }
    return value;
}

template <typename T>
void appendRaw(ByteBuffer& out, T value) {
    appendBytes(out, &value, sizeof(T));
}

// Decodes a VarString length from bytes supplied one at a time by `nextByte`.
template <typename NextByte>
uint64_t readVarLength(NextByte nextByte, std::string_view source) {
    uint64_t length = 0;
    // For 0xAC 0x02 the first byte gives 0x2C = 44 and has its high bit set, so the loop goes on;
    // the second adds 2 << 7 = 256, making 300.
    for (int i = 0; i < maxVarLengthBytes; ++i) {
        const unsigned byte = nextByte();
        // Widened before the shift: the fifth group moves up by 28 bits and can reach bit 34, past
        // a 32-bit integer.
        length |= static_cast<uint64_t>(byte & 0x7Fu) << (7 * i);
        if ((byte & 0x80u) == 0) return length;
    }
    // Reached only when the fifth byte still announces another one.
    failData("", source, "malformed text length");
}

}  // namespace

std::optional<ByteBuffer> readWholeFile(const std::string& path) {
    std::error_code error;
    // On Linux a directory can be opened for reading, so it is turned away before the stream is
    // made. If the status cannot be read, the result is false and the open below decides.
    if (std::filesystem::is_directory(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0) return std::nullopt;  // a directory or an unseekable file
    in.seekg(0, std::ios::beg);
    ByteBuffer buffer(static_cast<std::size_t>(length));
    in.read(reinterpret_cast<char*>(buffer.data()), length);
    // A file that shrank after it was measured yields nothing instead of a buffer with a zeroed
    // tail. An empty file passes as 0 == 0 and yields an empty buffer, which is distinct from
    // nothing.
    if (in.gcount() != length) return std::nullopt;
    return buffer;
}

ByteBuffer readRequiredFile(const std::string& path) {
    requireInputFile(path);
    // Cleared so that the reason below cannot quote an error left by an earlier call; if the read
    // sets none, systemReason adds no system text.
    errno = 0;
    std::optional<ByteBuffer> buffer = readWholeFile(path);
    if (!buffer) failData("", path, systemReason("cannot read file"));
    return std::move(*buffer);
}

int64_t fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return -1;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

bool fileExists(const std::string& path) {
    std::error_code error;
    // The error_code form does not throw: an entry whose status cannot be read, such as one below
    // a directory without search permission, counts as absent.
    return std::filesystem::exists(path, error);
}

void ByteCursor::failTruncated(std::size_t wanted) const {
    failData("", source,
             "data ends early (needs " + std::to_string(wanted) + " more bytes, " +
                 std::to_string(remaining()) + " left)");
}

std::string_view readLongVarStringView(ByteCursor& cursor) {
    const uint64_t length = readVarLength(
        [&cursor] { return static_cast<unsigned>(readRaw<uint8_t>(cursor)); }, cursor.source);
    cursor.require(length);
    std::string_view text(reinterpret_cast<const char*>(cursor.position),
                          static_cast<std::size_t>(length));
    cursor.position += length;
    return text;
}

std::string readVarString(ByteCursor& cursor) {
    return std::string(readVarStringView(cursor));
}

void failCount(const ByteCursor& cursor, uint32_t count) {
    if (count > static_cast<uint32_t>(INT32_MAX)) {
        failData("", cursor.source, "count out of range: " + std::to_string(count));
    }
    failData("", cursor.source,
             "count " + std::to_string(count) + " exceeds the data that follows");
}

uint32_t readU32(std::istream& in, std::string_view source) {
    return readRaw<uint32_t>(in, source);
}

int64_t readI64(std::istream& in, std::string_view source) {
    return readRaw<int64_t>(in, source);
}

float readF32(std::istream& in, std::string_view source) {
    return readRaw<float>(in, source);
}

std::string readVarString(std::istream& in, std::string_view source) {
    const uint64_t length =
        readVarLength([&] { return static_cast<unsigned>(readRaw<uint8_t>(in, source)); }, source);
    // Read in bounded steps so a damaged length cannot force a huge allocation up front.
    std::string text;
    constexpr uint64_t step = 1 << 16;
    for (uint64_t done = 0; done < length;) {
        // A length of 100000 is read as 65536 and then 34464 bytes; the text grows only after the
        // previous chunk has fully arrived.
        const uint64_t chunk = std::min(step, length - done);
        text.resize(static_cast<std::size_t>(done + chunk));
        in.read(text.data() + done, static_cast<std::streamsize>(chunk));
        if (in.gcount() != static_cast<std::streamsize>(chunk)) {
            failData("", source, "unexpected end of file");
        }
        done += chunk;
    }
    return text;
}

// `data` must not point into `out`, because inserting a vector's own range into itself is
// undefined.
void appendBytes(ByteBuffer& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::byte*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void appendU32(ByteBuffer& out, uint32_t value) {
    appendRaw(out, value);
}
void appendI32(ByteBuffer& out, int32_t value) {
    appendRaw(out, value);
}
void appendI64(ByteBuffer& out, int64_t value) {
    appendRaw(out, value);
}
void appendF32(ByteBuffer& out, float value) {
    appendRaw(out, value);
}
void appendF64(ByteBuffer& out, double value) {
    appendRaw(out, value);
}

void appendVarString(ByteBuffer& out, std::string_view text) {
    uint64_t length = text.size();
    // The body runs at least once, so an empty text still writes its single length byte, 0.
    do {
        uint8_t byte = length & 0x7Fu;
        length >>= 7;
        // Tested after the shift, so the flag is set only when higher bits remain: 127 takes one
        // byte, 128 takes two (0x80 0x01).
        if (length != 0) byte |= 0x80u;
        out.push_back(static_cast<std::byte>(byte));
    } while (length != 0);
    appendBytes(out, text.data(), text.size());
}

void writeCountedArray(std::ostream& out, const void* data, std::size_t elementSize,
                       int32_t count) {
    out.write(reinterpret_cast<const char*>(&count), sizeof(count));
    // For a count of 0 `data` is not touched and may be null.
    if (count > 0) {
        out.write(static_cast<const char*>(data),
                  static_cast<std::streamsize>(elementSize * static_cast<std::size_t>(count)));
    }
}

bool parseNumberStrict(std::string_view text, float& result) {
    // strtof needs a terminated text; values are short, so a stack copy usually suffices.
    char local[64];
    std::string heap;
    const char* begin;
    // Strictly less leaves room for the terminator: 63 characters fit on the stack, 64 go to the
    // heap.
    if (text.size() < sizeof(local)) {
        std::memcpy(local, text.data(), text.size());
        local[text.size()] = '\0';
        begin = local;
    } else {
        heap.assign(text);
        begin = heap.c_str();
    }
    char* stop = nullptr;
    // strtof sets errno on a range error but does not clear it on success.
    errno = 0;
    result = std::strtof(begin, &stop);
    // "1.5x" and "1.5 " stop short of the end and fail, and "1e50" fails on range. For an empty
    // text strtof stops where it began, which is also the end, so it passes.
    return errno != ERANGE && stop == begin + text.size();
}

}  // namespace lodmatch
