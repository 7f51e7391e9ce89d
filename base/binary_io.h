// Reading and writing the little-endian binary encodings that every lodmatch file is made of.
//
// Encodings:
//   u32, i32   4 bytes, little-endian
//   i64        8 bytes, little-endian
//   f64        8 bytes, IEEE double
//   VarString  byte length n in 7-bit groups, lowest group first, high bit (0x80) set when
//              another length byte follows (at most 5 bytes); then the n bytes, no terminator.
//              Example: length 300 is written 0xAC 0x02.
//
// Every reader here is bounds-checked: a ByteCursor knows where its bytes end, and a read that
// would pass the end throws a data Failure naming the cursor's source instead of reading on.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lodmatch {

static_assert(std::endian::native == std::endian::little,
              "lodmatch files are little-endian and read by copying bytes");

using ByteBuffer = std::vector<std::byte>;

// Every byte of the file, or nothing when it cannot be opened or read.
std::optional<ByteBuffer> readWholeFile(const std::string& path);

// Every byte of a file the running job cannot do without; fails (exit 1) naming the file.
ByteBuffer readRequiredFile(const std::string& path);

// Size in bytes, or -1 when the file cannot be opened.
int64_t fileSize(const std::string& path);

// True when the file system has an entry of that name (file or directory).
bool fileExists(const std::string& path);

// A read position in a byte buffer that it does not own. `source` names the buffer (usually
// the file path) in error messages and must outlive the cursor.
struct ByteCursor {
    const std::byte* position = nullptr;
    const std::byte* end = nullptr;
    std::string_view source;

    ByteCursor() = default;
    ByteCursor(std::span<const std::byte> bytes, std::string_view source)
        : position(bytes.data()), end(bytes.data() + bytes.size()), source(source) {}

    std::size_t remaining() const { return static_cast<std::size_t>(end - position); }
    bool atEnd() const { return position == end; }

    // Fails unless `count` more bytes are there.
    void require(std::size_t count) const {
        if (count > remaining()) failTruncated(count);
    }
    void skip(std::size_t count) {
        require(count);
        position += count;
    }

    // The next sizeof(T) bytes as a T.
    template <typename T>
    T take() {
        require(sizeof(T));
        T value;
        std::memcpy(&value, position, sizeof(T));
        position += sizeof(T);
        return value;
    }

    [[noreturn]] void failTruncated(std::size_t wanted) const;
};

// The cursor's readers are inline: record loaders call them at every token, and a call each
// would cost more than the read.
inline uint32_t readU32(ByteCursor& cursor) {
    return cursor.take<uint32_t>();
}
inline int32_t readI32(ByteCursor& cursor) {
    return cursor.take<int32_t>();
}
inline int64_t readI64(ByteCursor& cursor) {
    return cursor.take<int64_t>();
}
inline float readF32(ByteCursor& cursor) {
    return cursor.take<float>();
}
inline double readF64(ByteCursor& cursor) {
    return cursor.take<double>();
}

// readVarStringView for the texts the inline form leaves: a length of several bytes, or bytes
// that end early (which fail).
std::string_view readLongVarStringView(ByteCursor& cursor);

// The text stays in the cursor's buffer: valid as long as that buffer is.
inline std::string_view readVarStringView(ByteCursor& cursor) {
    // Most texts are shorter than 128 bytes: one length byte, and the text all there.
    if (cursor.position != cursor.end) {
        const auto length = static_cast<uint8_t>(*cursor.position);
        if (length < 0x80u && length < cursor.remaining()) {
            const std::string_view text(reinterpret_cast<const char*>(cursor.position + 1), length);
            cursor.position += 1 + length;
            return text;
        }
    }
    return readLongVarStringView(cursor);
}
std::string readVarString(ByteCursor& cursor);
inline void skipVarString(ByteCursor& cursor) {
    (void)readVarStringView(cursor);
}

// Fails naming a count that readCount does not take.
[[noreturn]] void failCount(const ByteCursor& cursor, uint32_t count);

// Reads a count field and checks that `count` elements of at least `minElementBytes` each can
// still follow, so a damaged count never drives an allocation or a loop past the data.
inline int32_t readCount(ByteCursor& cursor, std::size_t minElementBytes) {
    const uint32_t count = readU32(cursor);
    if (count > static_cast<uint32_t>(INT32_MAX) ||
        (minElementBytes > 0 && count > cursor.remaining() / minElementBytes)) {
        failCount(cursor, count);
    }
    return static_cast<int32_t>(count);
}

// Stream forms: read at the stream's position; a short read fails naming `source`.
uint32_t readU32(std::istream& in, std::string_view source);
int64_t readI64(std::istream& in, std::string_view source);
float readF32(std::istream& in, std::string_view source);
std::string readVarString(std::istream& in, std::string_view source);

// Appending writers for building records in memory.
void appendU32(ByteBuffer& out, uint32_t value);
void appendI32(ByteBuffer& out, int32_t value);
void appendI64(ByteBuffer& out, int64_t value);
void appendF32(ByteBuffer& out, float value);
void appendF64(ByteBuffer& out, double value);
void appendVarString(ByteBuffer& out, std::string_view text);
void appendBytes(ByteBuffer& out, const void* data, std::size_t size);

// Reads an i32 count and then that many trivially copyable elements, checking the count
// against the bytes left before anything is allocated. The one reader of counted arrays.
template <typename T>
void readCountedArray(ByteCursor& cursor, std::vector<T>& into) {
    static_assert(std::is_trivially_copyable_v<T>);
    const int32_t count = readCount(cursor, sizeof(T));
    into.resize(static_cast<std::size_t>(count));
    const std::size_t bytes = into.size() * sizeof(T);
    cursor.require(bytes);
    if (bytes > 0) std::memcpy(into.data(), cursor.position, bytes);
    cursor.position += bytes;
}

// Writes the count and the elements as readCountedArray reads them.
template <typename T>
void appendCountedArray(ByteBuffer& out, const std::vector<T>& elements) {
    static_assert(std::is_trivially_copyable_v<T>);
    appendI32(out, static_cast<int32_t>(elements.size()));
    if (!elements.empty()) appendBytes(out, elements.data(), elements.size() * sizeof(T));
}

// Writes `count` as a 32-bit integer and then, when count > 0, count * elementSize bytes.
void writeCountedArray(std::ostream& out, const void* data, std::size_t elementSize, int32_t count);

// True when the whole text is one number in float range (strtof semantics: leading white
// space skipped, decimal or hexadecimal, "inf" and "nan" accepted). The empty text is accepted
// as 0. `result` is set in any case.
bool parseNumberStrict(std::string_view text, float& result);

}  // namespace lodmatch
