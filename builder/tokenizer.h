// Cuts value texts into tokens: the text is NFKC-normalised and case-folded, then split into
// maximal runs of letters, marks and digits. "Café-Bar 24" gives "café", "bar", "24".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lodmatch {

// Appends the tokens of `text` to `tokens`. Invalid UTF-8 is first replaced byte by byte
// with U+FFFD, which is neither a letter, mark nor digit, so it only separates tokens.
void tokenize(std::string_view text, std::vector<std::string>& tokens);

// Number of characters (code points) of a UTF-8 text; malformed bytes count one each.
std::size_t characterCount(std::string_view text);

}  // namespace lodmatch
