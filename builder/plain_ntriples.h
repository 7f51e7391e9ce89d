// A fast reader for N-Triples statement lines in their common, plain form.
//
// Raptor spends most of a large build's reading time on bookkeeping an N-Triples line does not
// need (it builds and interns URI objects for every term). This reader takes the forms almost
// every line has: absolute IRIs, simple blank node labels, literals with the standard escapes,
// language tags and datatypes. It yields exactly the terms Raptor yields for those lines, and
// declines every other line, which then goes to Raptor: so what is accepted, refused and
// reported stays Raptor's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "builder/rdf_reader.h"

namespace lodmatch {

enum class PlainLine {
    statement,  // a statement, in the three terms
    nothing,    // blank or a comment
    declined,   // some other form: leave the line to Raptor
};

struct PlainStatement {
    RdfTerm subject;
    RdfTerm predicate;
    RdfTerm object;
};

// Reads one line (its line ending may be included). Term texts point into `line`, or into
// `scratch` (the object's text when it had escapes, the language tag, lower-cased).
PlainLine readPlainNTriplesLine(std::string_view line, PlainStatement& out, std::string& scratch);

// Reads an N-Triples input's lines straight from the read buffer with the plain reader and
// hands their triples over, up to the first line it declines; that line and everything after it
// are left for the parser.
class PlainLineStream {
  public:
    explicit PlainLineStream(const TripleHandler& handler) : handler_(handler) {}

    // Reads the whole lines of `bytes` (the first one continuing the line the last call left
    // unfinished). Returns false once a line is declined.
    bool add(std::string_view bytes);
    // Reads the last line when the input does not end with a line ending. Returns false when
    // it is declined.
    bool finish();

    // After a decline: the input from the declined line on, the number of file lines before
    // it, and how many of those held a statement (lines the parser would have counted).
    std::string_view rest() const { return rest_; }
    int64_t linesBefore() const { return lines_; }
    int64_t countedLinesBefore() const { return countedLines_; }

  private:
    bool line(std::string_view text);

    const TripleHandler& handler_;
    PlainStatement statement_;
    std::string scratch_;
    std::string unfinished_;  // a line cut by the end of the bytes read so far
    std::string rest_;
    int64_t lines_ = 0;
    int64_t countedLines_ = 0;
};

}  // namespace lodmatch
