// Fuzzes the table reader: the first byte picks the separator, quoting, escape, id column and
// value splitting, the rest is the file. Malformed input must end in a Failure, never in a
// crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "builder/table_input.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::string path = lodmatch::fuzzing::scratchDirectory() + "/input.csv";
    lodmatch::fuzzing::writeBytes(path, data + 1, size - 1);
    const uint8_t choice = data[0];
    lodmatch::TableOptions options;
    options.separator = (choice & 1) ? '\t' : ',';
    options.quote = (choice & 2) ? '\'' : '"';
    if (choice & 4) options.quote = -1;
    if (choice & 8) options.escape = '\\';
    if (choice & 16) options.id = "id";
    if (choice & 32) options.multi = ";";
    try {
        lodmatch::readTableFile(
            path, options,
            [](const lodmatch::RdfTerm&, const lodmatch::RdfTerm&, const lodmatch::RdfTerm&) {});
    } catch (const lodmatch::Failure&) {
    }
    return 0;
}
