#include "similarity/utf8.h"

namespace lodmatch {

std::size_t decodeUtf8(std::string_view text, int32_t* out) {
    Utf8Reader reader(text);
    std::size_t count = 0;
    while (!reader.atEnd()) out[count++] = reader.next();
    return count;
}

std::vector<int32_t> decodeUtf8(std::string_view text) {
    std::vector<int32_t> codePoints(text.size());
    codePoints.resize(decodeUtf8(text, codePoints.data()));
    return codePoints;
}

}  // namespace lodmatch
