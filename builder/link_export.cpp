/*
 * Publishes a result file's id pairs as links between subject names, in one of four formats.
 * exportLinks loads the names of both sides, and readResultLinks uses their counts to reject ids
 * that would index past them. What a format needs from the data as a whole is worked out before
 * writing: measures for the Alignment format, the two subject bases for CSV. One loop then prints
 * the links in the order they were read, escaping text as the format requires, and the file is
 * committed after any closing tags.
 */
#include "builder/link_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/failure.h"
#include "base/id_pair_lines.h"
#include "base/output_file.h"
#include "builder/gold_links.h"
#include "builder/table_ids.h"
#include "repository/subject_names.h"

namespace lodmatch {
namespace {

constexpr std::string_view owlSameAs = "http://www.w3.org/2002/07/owl#sameAs";

// Covers the five characters special to XML, so the result can stand inside the double-quoted
// attributes written below. Replacements go to a separate string and are not scanned again.
std::string escapeXml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// N-Triples IRI: characters that may not appear raw are written as \u escapes.
std::string escapeIri(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The unsigned value keeps UTF-8 bytes of 0x80 and above out of the control character
        // test; they are copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
            c == '^' || c == '`' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04X", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// The score is kept as text so that TSV and CSV repeat it as it was written; alignmentMeasures
// parses it to a number when that format is asked for.
struct ResultLink {
    int32_t source;
    int32_t target;
    std::string score;  // as written in the result file ("1" when it has none)
};

std::vector<ResultLink> readResultLinks(const std::string& input, std::size_t sourceCount,
                                        std::size_t targetCount) {
    std::vector<ResultLink> links;
    readIdPairLines(
        input, 2,
        [&](int32_t source, int32_t target, const std::vector<std::string>& fields, int64_t line) {
            // The cast makes negative ids very large, so they are refused together with those past
            // the end. The unchecked indexing in exportLinks relies on this.
            if (static_cast<std::size_t>(source) >= sourceCount ||
                static_cast<std::size_t>(target) >= targetCount) {
                failData("", input,
                         "line " + std::to_string(line) + ": subject ids outside the repositories");
            }
            // A line with the two ids alone gets the score "1", which the Alignment format then
            // treats as a number like any other.
            links.push_back({source, target, fields.size() > 2 ? fields[2] : "1"});
        });
    return links;
}

// The Alignment format's measure is a confidence in [0, 1]. Scores already in that range are
// kept; otherwise every score is divided by the largest, so the best link measures 1 and the
// order of links is kept. Scores below 0 measure 0.
std::vector<double> alignmentMeasures(const std::vector<ResultLink>& links) {
    std::vector<double> measures;
    // The floor of 1 means that scores are scaled down but never up: 0.2 and 0.5 stay as they are,
    // while 5 and 10 become 0.5 and 1.
    double largest = 1.0;
    for (const ResultLink& link : links) {
        const double score = std::strtod(link.score.c_str(), nullptr);
        // Clamping before the maximum is taken keeps an infinite score from pushing every other
        // measure to 0.
        measures.push_back(std::isfinite(score) ? std::max(score, 0.0) : 0.0);
        largest = std::max(largest, measures.back());
    }
    for (double& measure : measures) measure /= largest;
    return measures;
}

// The id a table row was given: the subject name without the table's base, decoded; the name
// itself when it is not "<base><id>".
std::string tableId(const std::string& name, const std::string& base) {
    // With the base "t:", the name "t:42" goes on to have "42" decoded, while "u:42" is returned
    // whole. An empty base is tested apart because every name starts with it.
    if (base.empty() || !name.starts_with(base)) return name;
    const std::optional<std::string> id =
        decodeIriSegment(std::string_view(name).substr(base.size()));
    // If the rest does not decode, the full name is used, so the cell still identifies the
    // subject.
    return id ? *id : name;
}

// A CSV cell, quoted when it holds a comma, a quote or a line break (RFC 4180).
std::string csvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        // A quote inside a quoted cell is written twice: the three characters a"b become "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

}  // namespace

int64_t exportLinks(const std::string& sourceDirectory, const std::string& targetDirectory,
                    const std::string& input, const std::string& output, LinkFormat format) {
    const std::vector<std::string> sources = readSubjectNames(sourceDirectory);
    const std::vector<std::string> targets = readSubjectNames(targetDirectory);
    const std::vector<ResultLink> links = readResultLinks(input, sources.size(), targets.size());
    const std::vector<double> measures =
        format == LinkFormat::alignment ? alignmentMeasures(links) : std::vector<double>{};

    std::string sourceBase, targetBase;
    // Each side gets its own base, inferred from all its subjects rather than just the linked
    // ones. For other formats both stay empty and unused.
    if (format == LinkFormat::csv) {
        sourceBase = inferSubjectBase(sources);
        targetBase = inferSubjectBase(targets);
    }

    OutputFile file(output);
    std::ostream& out = file.stream();
    // Written before the loop, so a result file without links still yields the header row.
    if (format == LinkFormat::csv) out << "source,target,score\n";
    if (format == LinkFormat::alignment) {
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            << "<rdf:RDF xmlns=\"" << alignmentNamespace << "\"\n"
            << "         xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
            << "         xmlns:xsd=\"http://www.w3.org/2001/XMLSchema#\">\n"
            << "<Alignment>\n  <xml>yes</xml>\n  <level>0</level>\n  <type>**</type>\n";
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
        const ResultLink& link = links[i];
        const std::string& s = sources[static_cast<std::size_t>(link.source)];
        const std::string& t = targets[static_cast<std::size_t>(link.target)];
        switch (format) {
            case LinkFormat::ntriples:
                out << '<' << escapeIri(s) << "> <" << owlSameAs << "> <" << escapeIri(t)
                    << "> .\n";
                break;
            case LinkFormat::tsv:
                out << s << '\t' << t << '\t' << link.score << '\n';
                break;
            // The score goes through csvCell as well, because it is unchecked text from the input
            // and could hold a comma or a quote.
            case LinkFormat::csv:
                out << csvCell(tableId(s, sourceBase)) << ',' << csvCell(tableId(t, targetBase))
                    << ',' << csvCell(link.score) << '\n';
                break;
            case LinkFormat::alignment: {
                // Measures lie between 0 and 1, so six decimals take 8 characters, well within the
                // buffer.
                char measure[32];
                std::snprintf(measure, sizeof(measure), "%.6f", measures[i]);
                out << "  <map>\n    <Cell>\n      <entity1 rdf:resource=\"" << escapeXml(s)
                    << "\"/>\n      <entity2 rdf:resource=\"" << escapeXml(t)
                    << "\"/>\n      <relation>=</relation>\n"
                    << "      <measure rdf:datatype=\"http://www.w3.org/2001/XMLSchema#float\">"
                    << measure << "</measure>\n    </Cell>\n  </map>\n";
                break;
            }
        }
    }
    if (format == LinkFormat::alignment) out << "</Alignment>\n</rdf:RDF>\n";
    file.commit();
    // Counts result lines, repeated pairs included, since nothing here removes duplicates.
    return static_cast<int64_t>(links.size());
}

}  // namespace lodmatch
