#include "similarity/utf8.h"

#include <cstring>

namespace lodmatch {

std::size_t decodeUtf8(std::string_view text, int32_t* out) {
    // Eight ASCII bytes at a time while they last (most values are ASCII): each is its own
    // code point, and the reader, which would read them so, takes over at the first other byte.
    // Up to there, the count of bytes read is the count of code points written.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t count = 0;
    for (; count + 8 <= text.size(); count += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + count, sizeof(word));
        if (word & 0x8080808080808080u) break;
        for (std::size_t k = 0; k < 8; ++k) out[count + k] = bytes[count + k];
    }
    // The ASCII bytes of a short tail (most words are shorter than eight bytes) one by one.
    for (; count < text.size() && bytes[count] < 0x80; ++count) out[count] = bytes[count];
    Utf8Reader reader(text.substr(count));
    while (!reader.atEnd()) out[count++] = reader.next();
    return count;
}

std::vector<int32_t> decodeUtf8(std::string_view text) {
    std::vector<int32_t> codePoints(text.size());
    codePoints.resize(decodeUtf8(text, codePoints.data()));
    return codePoints;
}

}  // namespace lodmatch
