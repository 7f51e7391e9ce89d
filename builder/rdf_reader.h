// Reads RDF files (N-Triples, N-Quads, Turtle, TriG, RDF/XML, each optionally gzip-compressed)
// through Raptor2 and hands every triple to a callback.
//
// The parser is fed the file's bytes by this reader and has every network and file access
// turned off (no fetching of IRIs, no external XML entities), so an input file cannot make the
// tool read or fetch anything else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lodmatch {

enum class RdfTermType { iri, blank, literal };

struct RdfTerm {
    RdfTermType type = RdfTermType::iri;
    std::string_view text;      // IRI, blank node label or lexical form
    std::string_view datatype;  // literals: datatype IRI, empty when none
    std::string_view language;  // literals: language tag, empty when none
};

using TripleHandler =
    std::function<void(const RdfTerm& subject, const RdfTerm& predicate, const RdfTerm& object)>;

// The Raptor parser name for `format` ("nt", "nq", "ttl", "trig", "rdf"/"xml"/"owl" or a
// parser name), or, when `format` is empty, for the file's extension (".gz" ignored). Fails
// (exit 2) when neither says which format the file is.
std::string rdfParserName(const std::string& path, const std::string& format);

// Who reads N-Triples lines: plain lines the fast reader and the others Raptor (the same
// triples, much faster), or Raptor every line (to compare the two).
enum class NTriplesReading { plainLinesFirst, parserOnly };

// Parses the file and calls `handler` for every triple, in file order. `progressBytes`, when
// set, is called with the number of bytes read so far. Fails (exit 1) naming the file on an
// unreadable file or a syntax error (with its line and column).
void readRdfFile(const std::string& path, const std::string& format, const TripleHandler& handler,
                 const std::function<void(int64_t)>& progressBytes = {},
                 NTriplesReading reading = NTriplesReading::plainLinesFirst);

}  // namespace lodmatch
