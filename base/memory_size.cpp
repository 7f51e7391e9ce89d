/*
 * Converts between byte counts and short texts in powers of 1024, and reads the resident set from
 * Linux's /proc. memoryOption turns parseMemorySize's -1 into a usage failure. What
 * formatMemorySize writes for a size of one byte or more, parseMemorySize reads back as the same
 * number.
 */
#include "base/memory_size.h"

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <utility>

#include "base/failure.h"

namespace lodmatch {

int64_t parseMemorySize(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Eighteen digits fit in 64 bits, so stoll cannot throw.
    if (digits == 0 || digits > 18) return -1;
    const int64_t value = std::stoll(text.substr(0, digits));
    std::string unit = text.substr(digits);
    for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "gib" becomes "g" here and "gb" does in the next step; a lone "b" stays and means bytes.
    if (unit.size() == 3 && unit.compare(1, 2, "ib") == 0) unit.resize(1);
    if (unit.size() == 2 && unit[1] == 'b') unit.resize(1);
    int shift = 0;
    if (unit == "k") {
        shift = 10;
    } else if (unit == "m") {
        shift = 20;
    } else if (unit == "g") {
        shift = 30;
    } else if (unit == "t") {
        shift = 40;
    } else if (!unit.empty() && unit != "b") {
        return -1;
    }
    // Compared before shifting, so the shift cannot overflow: with "t" the largest value is 2^23 -
    // 1.
    if (value < 1 || value > (INT64_MAX >> shift)) return -1;
    return value << shift;
}

int64_t memoryOption(const std::string& text) {
    const int64_t bytes = parseMemorySize(text);
    if (bytes < 1) failUsage("memory", text, "must be a size such as 2G, 512M or 65536 (bytes)");
    return bytes;
}

std::string formatMemorySize(int64_t bytes) {
    // Largest unit first: 1.5 x 2^30 bytes is no whole number of G, so it gives "1536M".
    for (const auto& [shift, unit] : {std::pair{40, "T"}, {30, "G"}, {20, "M"}, {10, "K"}}) {
        const int64_t scale = int64_t{1} << shift;
        if (bytes >= scale && bytes % scale == 0) return std::to_string(bytes / scale) + unit;
    }
    return std::to_string(bytes);
}

int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0;
    int64_t resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace lodmatch
