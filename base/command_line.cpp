#include "base/command_line.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "base/failure.h"

namespace lodmatch {

OptionMap parseCommandLine(int argc, const char* const* argv) {
    OptionMap options;
    options["startup"] = argc > 0 && argv[0] ? argv[0] : "";
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> pieces = splitTokens(argv[i], "=");
        if (pieces.empty()) continue;
        std::string key = pieces[0];
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (pieces.size() > 2) failUsage("option", argv[i], "a value cannot hold '='");
        // "startup" is in the map before the loop begins, so it is exempt here and a typed one
        // replaces the program path.
        if (options.contains(key) && key != "startup") {
            failUsage("option", key, "given twice (name several values once, separated by commas)");
        }
        // An empty value leaves no second piece, so "name=" is stored as "true", like a bare
        // "name".
        options[key] = pieces.size() == 2 ? pieces[1] : "true";
    }
    if (!options.contains("log")) options["log"] = timestamp() + ".txt";
    return options;
}

std::vector<std::string> splitTokens(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> pieces;
    splitTokensInto(text, delimiters, pieces);
    return pieces;
}

void splitTokensInto(std::string_view text, std::string_view delimiters,
                     std::vector<std::string>& pieces) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        start = text.find_first_not_of(delimiters, start);
        if (start == std::string_view::npos) break;
        std::size_t stop = text.find_first_of(delimiters, start);
        if (stop == std::string_view::npos) stop = text.size();
        if (count == pieces.size()) pieces.emplace_back();
        pieces[count++].assign(text.substr(start, stop - start));
        start = stop;
    }
    pieces.resize(count);
}

std::string timestamp() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

int64_t now() {
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace lodmatch
