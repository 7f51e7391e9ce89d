/*
 * Reads an RDF file chunk by chunk and hands each triple to the caller's handler. N-Triples can
 * start with the plain line reader and change over to Raptor once, for good, at the first line
 * that reader declines. Line formats reach Raptor as batches of lines, the other formats as raw
 * bytes. Raptor reports back through onStatement() and onLog(), which share a ParseState; the
 * first error is stored there and raised once the current chunk has returned.
 */
#include "builder/rdf_reader.h"

#include <raptor2/raptor2.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "base/failure.h"
#include "builder/byte_source.h"
#include "builder/ntriples_lines.h"
#include "builder/plain_ntriples.h"
#include "builder/utf8_check.h"
#include "builder/xml_guard.h"

namespace lodmatch {
namespace {

constexpr std::size_t chunkBytes = 1 << 16;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The match is exact and case-sensitive, so "TTL" is unknown. An empty result means unknown, and
// the caller turns it into a usage error.
std::string parserForWord(std::string_view word) {
    if (word == "nt" || word == "ntriples") return "ntriples";
    if (word == "nq" || word == "nquads") return "nquads";
    if (word == "ttl" || word == "turtle") return "turtle";
    if (word == "trig") return "trig";
    if (word == "rdf" || word == "xml" || word == "owl" || word == "rdfxml") return "rdfxml";
    return "";
}

// State shared with Raptor's C callbacks.
struct ParseState {
    const TripleHandler* handler = nullptr;
    raptor_parser* parser = nullptr;
    const LineBatcher* lines = nullptr;  // set when the parser is fed whole lines
    int64_t linesReadPlain = 0;          // statement lines the plain reader took before the
                                         // parser
    std::string firstError;

    // The file's line number for the parser's line number: the parser sees no blank or
    // comment lines, nor the lines the plain reader took before it.
    int64_t fileLine(int parserLine) const {
        // Without a batcher the parser sees the file's own lines, so its number already holds.
        if (!lines || parserLine <= 0) return parserLine;
        const int64_t line = lines->lineNumberOf(parserLine - lines->linesBeforeBatch() - 1);
        // When the batcher has no number for the line, the statement lines read before the parser
        // are added instead; blank and comment lines are not part of that sum.
        return line > 0 ? line : parserLine + linesReadPlain;
    }
    std::string where(raptor_locator* locator) const {
        if (!locator || locator->line <= 0) return "";
        std::string text = "line " + std::to_string(fileLine(locator->line));
        if (locator->column >= 0) text += ", column " + std::to_string(locator->column);
        return text + ": ";
    }
};

// Names the first term text of a statement that is not well-formed UTF-8, or "".
std::string invalidTermText(const RdfTerm& term, const char* role) {
    // The offset counts bytes within the term, not within the line. A bad datatype of an object
    // reads "invalid UTF-8 in the object datatype at byte 3".
    for (const auto& [text, part] :
         {std::pair{term.text, ""}, std::pair{term.datatype, " datatype"},
          std::pair{term.language, " language"}}) {
        const std::size_t offset = invalidUtf8Offset(text);
        if (offset != std::string_view::npos) {
            return std::string("invalid UTF-8 in the ") + role + part + " at byte " +
                   std::to_string(offset);
        }
    }
    return "";
}

// The views borrow Raptor's memory and nothing is copied here, so a handler must copy whatever it
// keeps beyond its call.
std::string_view termText(raptor_term* term, RdfTerm& out) {
    switch (term->type) {
        case RAPTOR_TERM_TYPE_URI: {
            std::size_t length = 0;
            const unsigned char* text = raptor_uri_as_counted_string(term->value.uri, &length);
            out.type = RdfTermType::iri;
            out.text = {reinterpret_cast<const char*>(text), length};
            break;
        }
        case RAPTOR_TERM_TYPE_BLANK:
            out.type = RdfTermType::blank;
            out.text = {reinterpret_cast<const char*>(term->value.blank.string),
                        term->value.blank.string_len};
            break;
        case RAPTOR_TERM_TYPE_LITERAL: {
            out.type = RdfTermType::literal;
            out.text = {reinterpret_cast<const char*>(term->value.literal.string),
                        term->value.literal.string_len};
            // Datatype and language are null when the literal has none; the fields then keep their
            // defaults.
            if (term->value.literal.datatype) {
                std::size_t length = 0;
                const unsigned char* text =
                    raptor_uri_as_counted_string(term->value.literal.datatype, &length);
                out.datatype = {reinterpret_cast<const char*>(text), length};
            }
            if (term->value.literal.language) {
                out.language = {reinterpret_cast<const char*>(term->value.literal.language),
                                term->value.literal.language_len};
            }
            break;
        }
        default:
            break;
    }
    return out.text;
}

void onStatement(void* user, raptor_statement* statement) {
    auto* state = static_cast<ParseState*>(user);
    RdfTerm subject, predicate, object;
    termText(statement->subject, subject);
    termText(statement->predicate, predicate);
    termText(statement->object, object);
    // Raptor can deliver more statements from the same chunk after an error; they are dropped, so
    // the handler gets nothing past the first one.
    if (!state->firstError.empty()) return;
    for (const auto& [term, role] :
         {std::pair{&subject, "subject"}, std::pair{&predicate, "predicate"},
          std::pair{&object, "object"}}) {
        // All three terms are checked before the handler is called, so a triple is passed on whole
        // or not at all.
        const std::string problem = invalidTermText(*term, role);
        if (!problem.empty()) {
            state->firstError = state->where(raptor_parser_get_locator(state->parser)) + problem;
            return;
        }
    }
    (*state->handler)(subject, predicate, object);
}

void onLog(void* user, raptor_log_message* message) {
    auto* state = static_cast<ParseState*>(user);
    // Warnings and lower levels are ignored, and a later error does not replace the first.
    if (message->level < RAPTOR_LOG_LEVEL_ERROR || !state->firstError.empty()) return;
    state->firstError =
        state->where(message->locator) + (message->text ? message->text : "parse error");
}

}  // namespace

// A given format wins over the file name. Otherwise "data.nt.gz" loses ".gz", and "nt" selects
// "ntriples".
std::string rdfParserName(const std::string& path, const std::string& format) {
    if (!format.empty()) {
        const std::string name = parserForWord(format);
        if (name.empty())
            failUsage("format", format, "unknown RDF format (nt, nq, ttl, trig, rdf)");
        return name;
    }
    std::string_view name = path;
    if (endsWith(name, ".gz")) name.remove_suffix(3);
    // A dot that belongs to a directory does no harm: "dir.d/file" yields "d/file", which matches
    // no format word.
    const std::size_t dot = name.rfind('.');
    const std::string parser =
        dot == std::string_view::npos ? "" : parserForWord(name.substr(dot + 1));
    if (parser.empty()) {
        failUsage("", path, "cannot tell the RDF format from the file name; give format=");
    }
    return parser;
}

void readRdfFile(const std::string& path, const std::string& format, const TripleHandler& handler,
                 const std::function<void(int64_t)>& progressBytes, NTriplesReading reading) {
    const std::string parserName = rdfParserName(path, format);
    ByteSource source(path);

    // Declared before the parser and the base IRI, so it is destroyed after them; both belong to
    // this world.
    std::unique_ptr<raptor_world, void (*)(raptor_world*)> world(raptor_new_world(),
                                                                 raptor_free_world);
    if (!world || raptor_world_open(world.get()) != 0)
        failData("", path, "cannot start the RDF parser");
    ParseState state;
    state.handler = &handler;
    raptor_world_set_log_handler(world.get(), &state, onLog);
    std::unique_ptr<raptor_parser, void (*)(raptor_parser*)> parser(
        raptor_new_parser(world.get(), parserName.c_str()), raptor_free_parser);
    if (!parser) failData("", path, "no parser for " + parserName);
    // The parser may open neither network nor file resources by itself. The third option works the
    // other way round: 0 turns the loading of external entities off.
    raptor_parser_set_option(parser.get(), RAPTOR_OPTION_NO_NET, nullptr, 1);
    raptor_parser_set_option(parser.get(), RAPTOR_OPTION_NO_FILE, nullptr, 1);
    raptor_parser_set_option(parser.get(), RAPTOR_OPTION_LOAD_EXTERNAL_ENTITIES, nullptr, 0);
    raptor_parser_set_statement_handler(parser.get(), &state, onStatement);
    // onStatement() asks this parser for its position, so it must be set before parsing starts.
    state.parser = parser.get();

    // Relative IRIs resolve against a base that names the file; nothing is fetched from it.
    const std::string baseText = "file:///" + path;
    std::unique_ptr<raptor_uri, void (*)(raptor_uri*)> base(
        raptor_new_uri(world.get(), reinterpret_cast<const unsigned char*>(baseText.c_str())),
        raptor_free_uri);
    if (raptor_parser_parse_start(parser.get(), base.get()) != 0) {
        failData("", path, state.firstError.empty() ? "cannot start parsing" : state.firstError);
    }
    auto parse = [&](const void* bytes, std::size_t size, bool end) {
        const int failed = raptor_parser_parse_chunk(
            parser.get(), static_cast<const unsigned char*>(bytes), size, end ? 1 : 0);
        // Both signs are needed: bad UTF-8 found in onStatement() is recorded in the state without
        // making Raptor's call fail.
        if (failed || !state.firstError.empty()) {
            failData("", path, state.firstError.empty() ? "parse error" : state.firstError);
        }
    };
    // N-Quads goes through the line batches too, but never through the plain reader.
    const bool lineFormat = parserName == "ntriples" || parserName == "nquads";
    // Plain lines are read without the parser until the first line that is not plain; from
    // there on the parser reads every line.
    bool plainLines = parserName == "ntriples" && reading == NTriplesReading::plainLinesFirst;
    LineBatcher lines;
    if (lineFormat) state.lines = &lines;
    std::optional<XmlGuard> guard;
    if (parserName == "rdfxml") guard.emplace(path);
    std::vector<unsigned char> buffer(chunkBytes);
    PlainLineStream plain(handler);
    // The batches "a\n" and "b\n" followed by the end are fed as "a", "\nb" and "\n". The newline
    // must come back at the front of the next feed, or the last line of one batch would run into
    // the first line of the next.
    std::string feed;  // the newline held back, then a batch without its own
    bool newlineHeld = false;
    auto parseBatch = [&](bool end) {
        // A line the parser must not see stops the read before the batch is parsed.
        if (lines.badLine() != 0) {
            failData("", path,
                     "line " + std::to_string(lines.badLine()) + ": " + lines.badLineReason());
        }
        const std::string& batch = lines.batch();
        // At the end even an empty batch is parsed, since the parser must be told that the input
        // is over. Before that, an empty batch leaves a held newline waiting.
        if (!batch.empty() || end) {
            feed.clear();
            if (newlineHeld) feed.push_back('\n');
            // Set only after the previous newline has been put into the feed. The last batch holds
            // nothing back, as no later feed could deliver it.
            newlineHeld = !end && !batch.empty();
            feed.append(batch, 0, batch.size() - (newlineHeld ? 1 : 0));
            parse(feed.data(), feed.size(), end);
        }
        // Cleared only after parsing, because error messages look up file lines in the current
        // batch.
        lines.clearBatch();
    };
    // The pass that reads zero bytes still runs in full: it is the one that finishes the open line
    // and ends the parse.
    while (true) {
        const int got = source.read(buffer.data(), static_cast<unsigned>(buffer.size()));
        const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()),
                                     static_cast<std::size_t>(got));
        // add() or finish() is called only while plain reading lasts. If it lasts to the end, the
        // parser is never fed at all.
        if (plainLines && (got > 0 ? plain.add(bytes) : plain.finish())) {
            // Every line so far was plain: nothing for the parser yet.
        } else if (lineFormat) {
            if (plainLines) {
                plainLines = false;
                // Line numbers continue from the lines already read, so this comes before any text
                // is added.
                lines.startAfterLine(plain.linesBefore());
                state.linesReadPlain = plain.countedLinesBefore();
                // The rest already holds the declined line and what follows it in this chunk;
                // adding `bytes` as well would read those lines twice.
                lines.add(plain.rest());
            } else if (got > 0) {
                lines.add(bytes);
            }
            if (got == 0) lines.finish();
            parseBatch(got == 0);
        } else {
            // The guard gets each chunk before the parser does, so it can stop the read first.
            if (guard) guard->feed(bytes);
            parse(buffer.data(), bytes.size(), got == 0);
        }
        // Progress is the position in the compressed input, not the number of bytes parsed.
        if (progressBytes) progressBytes(source.compressedOffset());
        if (got == 0) break;
    }
}

}  // namespace lodmatch
