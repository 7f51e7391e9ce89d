/*
 * Holds the plain line reader for N-Triples to the results of the full parser. Most tests write a
 * file, read it once with the parser alone and once with plain lines first, and compare the two
 * readings as text, failures included. The last test calls readPlainNTriplesLine directly and
 * checks whether a line is taken as a statement, found to hold nothing, or declined.
 */
#include "builder/plain_ntriples.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

std::string describe(const RdfTerm& term) {
    return std::to_string(static_cast<int>(term.type)) + "[" + std::string(term.text) + "|" +
           std::string(term.datatype) + "|" + std::string(term.language) + "]";
}

// Every triple of the file as text, or the failure's message.
std::string readAll(const std::string& path, NTriplesReading reading) {
    std::string out;
    try {
        readRdfFile(
            path, "nt",
            [&](const RdfTerm& s, const RdfTerm& p, const RdfTerm& o) {
                out += describe(s) + " " + describe(p) + " " + describe(o) + "\n";
            },
            {}, reading);
    } catch (const Failure& failure) {
        // The message is added after the triples already delivered, so a comparison also covers
        // how far the reading got before it failed.
        out += std::string("failed: ") + failure.what();
    }
    return out;
}

class PlainNTriplesTest : public ::testing::Test {
  protected:
    // Each call writes a new file, 0.nt, then 1.nt and so on. Binary mode keeps line endings and
    // raw bytes as given, and the temporary stream is closed at the end of its statement, before
    // the path is handed out.
    std::string write(const std::string& text) {
        const std::string path = directory_.file(std::to_string(files_++) + ".nt");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    testing::TemporaryDirectory directory_;  // removed with all it holds when the test ends
    int files_ = 0;
};

// Lines in the forms the plain reader takes, and forms it leaves to the parser (escaped IRIs,
// odd blank labels): the triples are the parser's, term by term.
TEST_F(PlainNTriplesTest, SameTriplesAsTheParser) {
    const std::string path = write(
        "# a comment line, with a \"quote\n"
        "<http://a.example/s> <http://a.example/p> <http://a.example/o> .\n"
        "<http://a.example/s>\t<http://a.example/p>\t\"tab\there\" .   # trailing comment\n"
        "_:b0 <http://a.example/p> \"y\\u00e9\\t\\\"z\\\\\"^^<http://www.w3.org/2001/"
        "XMLSchema#string> .\n"
        "<http://a.example/s> <http://a.example/p> \"x\"@EN-gb-X-y .\r\n"
        "<http://a.example/s> <http://a.example/p> \"\\U0001F600 \\b\\f\\n\\r\"@en.\n"
        "<urn:x:\xc3\xa9t\xc3\xa9> <http://a.example/p> \"\xc3\xa9t\xc3\xa9\"^^<urn:d> .\n"
        "<http://a.example/b/../c> <http://a.example/p> _:b-1 .\n"
        "<http://a.example/s><http://a.example/p>\"no spaces\".\n"
        "<http://a.example/s> <http://a.example/p> \"c\"@en- .\n"
        "<http://a.example/x\\u0041> <http://a.example/p> _:a.b .\n"
        "# once more a comment with a \"quote\n"
        "_:a.b <http://a.example/p> \"after the parser took over\" .  # and \" here\n"
        "<http://a.example/s> <http://a.example/p> _:x.\n"
        "<http://a.example/s> <http://a.example/p> \"\" .\n");
    const std::string parser = readAll(path, NTriplesReading::parserOnly);
    // Without this check, two readings that failed alike would pass the comparison at the end.
    EXPECT_EQ(parser.find("failed"), std::string::npos) << parser;
    // A quote inside a comment does not swallow the lines after it.
    EXPECT_NE(parser.find("after the parser took over"), std::string::npos) << parser;
    EXPECT_NE(parser.find("0[http://a.example/o||]"), std::string::npos) << parser;
    EXPECT_EQ(readAll(path, NTriplesReading::plainLinesFirst), parser);
}

// Lines cut by the reader's buffer ends, blank lines, a late line left to the parser and a
// last line without a line ending.
TEST_F(PlainNTriplesTest, LongInputsReadAsByTheParser) {
    std::string text;
    for (int i = 0; i < 6000; ++i) {
        // Literals run from 0 to 96 characters, so line lengths vary and buffer ends fall at
        // different places within a line. The whole text comes to roughly 590,000 bytes.
        text += "<http://a.example/s" + std::to_string(i) + "> <http://a.example/p> \"" +
                std::string(static_cast<std::size_t>(i % 97), 'v') + "\" .\n";
        // Puts in an empty line and one of two spaces at six places, after i = 7, 1007 and so on
        // up to 5007.
        if (i % 1000 == 7) text += "\n  \n";
        if (i == 4000) text += "<http://a.example/x\\u0041> <http://a.example/p> _:a.b .\n";
    }
    text += "<http://a.example/last> <http://a.example/p> \"no line ending\" .";
    const std::string path = write(text);
    const std::string parser = readAll(path, NTriplesReading::parserOnly);
    EXPECT_EQ(parser.find("failed"), std::string::npos);
    EXPECT_EQ(readAll(path, NTriplesReading::plainLinesFirst), parser);
    // The first 200 characters are four whole lines (48 + 49 + 50 + 51 = 198) and the fragment
    // "<h", so the added text breaks off inside an IRI. The line after it lacks a predicate and an
    // object.
    const std::string bad = write(text + "\n" + text.substr(0, 200) + "\n<http://a.example/s> .\n");
    EXPECT_EQ(readAll(bad, NTriplesReading::plainLinesFirst),
              readAll(bad, NTriplesReading::parserOnly));
}

// Bad lines after plain ones: the same message, naming the same line, as the parser alone.
TEST_F(PlainNTriplesTest, BadLinesReportedAsByTheParser) {
    const std::string plain = "<http://a.example/s> <http://a.example/p> \"v\" .\n\n";
    // In turn: a relative IRI, a space in an IRI, a lone surrogate, a byte that UTF-8 does not
    // allow, a literal left open, and a literal as predicate.
    for (const std::string bad : {
             "<foo> <http://a.example/p> \"1\" .\n",
             "<http://a.example/x y> <http://a.example/p> \"1\" .\n",
             "<http://a.example/s> <http://a.example/p> \"\\uD800\" .\n",
             "<http://a.example/s> <http://a.example/p> \"\xff\" .\n",
             "<http://a.example/s> <http://a.example/p> \"open .\n",
             "<http://a.example/s> \"p\" \"1\" .\n",
         }) {
        const std::string path = write(plain + plain + bad + plain);
        const std::string parser = readAll(path, NTriplesReading::parserOnly);
        // Makes sure the input really is refused; otherwise two successful readings would count as
        // agreement.
        EXPECT_NE(parser.find("failed: "), std::string::npos) << bad;
        EXPECT_EQ(readAll(path, NTriplesReading::plainLinesFirst), parser) << bad;
    }
}

TEST(PlainNTriplesLine, TakesPlainFormsAndDeclinesTheRest) {
    struct Case {
        // A std::string rather than a char pointer, because one case has a NUL byte inside the
        // line and needs its length kept.
        std::string line;
        PlainLine expected;
    };
    // A missing line ending is no reason to decline, and a comment may follow the full stop, but
    // other text may not. Comments are not skipped blindly: a NUL byte in one is declined, and so
    // is a carriage return, since it ends the line in N-Triples and a statement follows it here.
    const std::vector<Case> cases = {
        {"<http://a/s> <http://a/p> \"v\" .\n", PlainLine::statement},
        {"_:x <http://a/p> <http://a/o>.", PlainLine::statement},
        {"<http://a/s> <http://a/p> \"v\"^^<http://a/d> . # note", PlainLine::statement},
        {"   # only a comment", PlainLine::nothing},
        {" \t\r\n", PlainLine::nothing},
        {"<s> <http://a/p> \"v\" .", PlainLine::declined},
        {"<http://a/s> <http://a/p> \"v\" . extra", PlainLine::declined},
        {"<http://a/s> <http://a/p> \"v\"", PlainLine::declined},
        {"<http://a/s> <http://a/p> \"v\\x\" .", PlainLine::declined},
        {"<http://a/s> <http://a/p> \"v\"@ .", PlainLine::declined},
        {"<http://a/s> <http://a/p> \"a\\u0000\" .", PlainLine::declined},
        {"<http://a/s> <http://a/p> \"v\\", PlainLine::declined},
        {"_:-x <http://a/p> \"v\" .", PlainLine::declined},
        {std::string("# a comment with a NUL \0 byte", 30), PlainLine::declined},
        {"# a comment\r<http://a/s> <http://a/p> \"v\" .", PlainLine::declined},
    };
    for (const Case& c : cases) {
        // The statement and the scratch string are new for each line, so nothing carries over from
        // the case before.
        PlainStatement statement;
        std::string scratch;
        EXPECT_EQ(readPlainNTriplesLine(c.line, statement, scratch), c.expected) << c.line;
    }
}

}  // namespace
}  // namespace lodmatch
