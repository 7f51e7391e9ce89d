// Fuzzes the RDF reader: the first byte picks the format, the rest is the file. Malformed,
// hostile or invalid input must end in a Failure, never in a crash, a hang or unbounded memory.
// N-Triples is read twice, plain lines first and by the parser alone: both must accept or
// refuse the input alike and, when they accept it, give the same triples.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "builder/rdf_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

const char* const formats[] = {"nt", "nq", "ttl", "trig", "rdf"};

// The triples read, each term as type, text, datatype and language; "!" at the end on failure.
std::string readAll(const std::string& path, const char* format,
                    lodmatch::NTriplesReading reading) {
    std::string out;
    const auto add = [&](const lodmatch::RdfTerm& term) {
        out += std::to_string(static_cast<int>(term.type));
        for (std::string_view part : {term.text, term.datatype, term.language}) {
            out += std::to_string(part.size()) + ":";
            out += part;
        }
    };
    try {
        lodmatch::readRdfFile(
            path, format,
            [&](const lodmatch::RdfTerm& s, const lodmatch::RdfTerm& p,
                const lodmatch::RdfTerm& o) {
                add(s);
                add(p);
                add(o);
            },
            {}, reading);
    } catch (const lodmatch::Failure&) {
        out += "!";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::string path = lodmatch::fuzzing::scratchDirectory() + "/input";
    lodmatch::fuzzing::writeBytes(path, data + 1, size - 1);
    const char* format = formats[data[0] % std::size(formats)];
    const std::string read = readAll(path, format, lodmatch::NTriplesReading::plainLinesFirst);
    if (std::string(format) == "nt") {
        const std::string parser = readAll(path, format, lodmatch::NTriplesReading::parserOnly);
        const bool failed = !read.empty() && read.back() == '!';
        const bool parserFailed = !parser.empty() && parser.back() == '!';
        if (failed != parserFailed || (!failed && read != parser)) __builtin_trap();
    }
    return 0;
}
