// Turning value strings into code points for the character measures.
//
// Lead byte b: b >= 0xF0 takes 4 bytes, 0xE0.. 3, 0xC0.. 2, below 0xC0 1 byte (b & 0x7F).
// Continuation bytes are not checked, so a stray one yields b - 0x80. A sequence cut short by
// the end of the text turns every remaining byte into a code point of its own (b & 0x7F), so
// decoding never reads past the end. No case folding or normalisation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lodmatch {

// Reads the code points of a text one at a time.
class Utf8Reader {
  public:
    explicit Utf8Reader(std::string_view text)
        : bytes_(reinterpret_cast<const unsigned char*>(text.data())), size_(text.size()) {}

    bool atEnd() const { return position_ >= size_; }

    // REQUIRES: !atEnd().
    int32_t next() {
        const unsigned b = bytes_[position_];
        const std::size_t length = tail_ ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (position_ + length > size_) {
            tail_ = true;  // cut short: the rest is read byte by byte
            ++position_;
            return static_cast<int32_t>(b & 0x7Fu);
        }
        const unsigned char* p = bytes_ + position_;
        position_ += length;
        switch (length) {
            case 4:
                return static_cast<int32_t>(((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) |
                                            ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu));
            case 3:
                return static_cast<int32_t>(((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) |
                                            (p[2] & 0x3Fu));
            case 2:
                return static_cast<int32_t>(((b & 0x1Fu) << 6) | (p[1] & 0x3Fu));
            default:
                return static_cast<int32_t>(b & 0x7Fu);
        }
    }

  private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool tail_ = false;
};

// Decodes `text` into `out` (room for text.size() code points) and returns the count.
std::size_t decodeUtf8(std::string_view text, int32_t* out);

// Convenience form returning a new list.
std::vector<int32_t> decodeUtf8(std::string_view text);

}  // namespace lodmatch
