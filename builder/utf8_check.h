// Strict UTF-8 validation of the texts an RDF parser hands over.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lodmatch {

// The byte offset of the first byte that is not well-formed UTF-8 in `text`, or npos. Refused:
// stray continuation bytes, sequences cut short, overlong forms, surrogates (U+D800..U+DFFF,
// which is what an escaped lone surrogate such as \uD800 decodes to) and code points past
// U+10FFFF.
std::size_t invalidUtf8Offset(std::string_view text);

// `text` with every byte that is not part of well-formed UTF-8 read as Latin-1 (the byte's
// value as the code point) and written as UTF-8; well-formed text comes back as it is. Tables
// exported by older tools mix the two.
std::string repairedAsLatin1(std::string_view text);

}  // namespace lodmatch
