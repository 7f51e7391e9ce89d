/*
 * Validates UTF-8 by comparing byte ranges, and builds on that to repair texts that mix in
 * Latin-1. The lead byte sets both the sequence length and the range of the second byte, so no
 * code point has to be decoded. repairedAsLatin1 runs the validation again on the rest of the text
 * after each bad byte.
 */
#include "builder/utf8_check.h"

#include <cstdint>
#include <cstring>

namespace lodmatch {

std::size_t invalidUtf8Offset(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // ASCII, the usual case, eight bytes at a time.
        uint64_t word = 0;
        // The bounds test comes first, so the copy never reads past the end. The mask tests the
        // top bit of all eight bytes, which works in either byte order.
        if (i + 8 <= size &&
            (std::memcpy(&word, bytes + i, 8), (word & 0x8080808080808080ULL) == 0)) {
            i += 8;
            continue;
        }
        const unsigned lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned low = 0x80;  // allowed range of the second byte
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong below U+10000
            if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
        } else {
            return i;  // continuation byte, overlong C0/C1 lead, or F5..FF
        }
        // Has to precede the reads below, which index up to i + length - 1.
        if (i + length > size) return i;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return i;
        for (std::size_t k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

std::string repairedAsLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t bad = invalidUtf8Offset(text); bad != std::string_view::npos;
         bad = invalidUtf8Offset(text)) {
        out.append(text.substr(0, bad));
        const auto byte = static_cast<unsigned char>(text[bad]);
        // A refused byte is at least 0x80, so two bytes encode it: 0xE9 gives 0xC0 | 3 = 0xC3 and
        // 0x80 | 0x29 = 0xA9, "é".
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
        text.remove_prefix(bad + 1);
    }
    out.append(text);
    return out;
}

}  // namespace lodmatch
