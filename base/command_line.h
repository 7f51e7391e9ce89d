// The command line as an option map, and the two clocks every stage reads.
//
// Each word is "key=value" or a bare "key" (stored as "true"). Keys are lower-cased, values kept
// as typed. The parser also fills "startup" (the program path) and, when no "log" word is given,
// "log" = timestamp() + ".txt".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lodmatch {

using OptionMap = std::unordered_map<std::string, std::string>;

// Builds the option map from the process arguments. A word that is empty or made only of '='
// is ignored; a word that holds more than one value ("a=b=c") and a key given twice are usage
// errors (exit 2), so nothing the user typed is silently dropped.
OptionMap parseCommandLine(int argc, const char* const* argv);

// The non-empty pieces of `text` between any of the `delimiters`, in order.
std::vector<std::string> splitTokens(std::string_view text, std::string_view delimiters);
// The same into `pieces`, whose strings are reused: for a caller splitting line after line.
void splitTokensInto(std::string_view text, std::string_view delimiters,
                     std::vector<std::string>& pieces);

// Current local time as 14 digits, "%04d%02d%02d%02d%02d%02d" (e.g. 20240131235959).
std::string timestamp();

// Current calendar time in whole seconds.
int64_t now();

}  // namespace lodmatch
