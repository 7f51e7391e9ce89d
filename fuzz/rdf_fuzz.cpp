// Fuzzes the RDF reader: the first byte picks the format, the rest is the file. Malformed,
// hostile or invalid input must end in a Failure, never in a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "builder/rdf_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

const char* const formats[] = {"nt", "nq", "ttl", "trig", "rdf"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::string path = lodmatch::fuzzing::scratchDirectory() + "/input";
    lodmatch::fuzzing::writeBytes(path, data + 1, size - 1);
    try {
        lodmatch::readRdfFile(
            path, formats[data[0] % std::size(formats)],
            [](const lodmatch::RdfTerm&, const lodmatch::RdfTerm&, const lodmatch::RdfTerm&) {});
    } catch (const lodmatch::Failure&) {
    }
    return 0;
}
