/*
 * Translates in both directions between links written as pairs of subject names and links written
 * as pairs of numeric ids, where an id is a name's position in the list readSubjectNames returns.
 * convertLabels goes from names to ids: it parses the input into Link pairs, looks both ends up in
 * per-side hash maps and writes the distinct id pairs. exportLinks goes from ids to names: it
 * loads the result lines, checks their ids against the name counts, then prints them in the chosen
 * format. Both load the names first and commit the output file as their last step before
 * returning.
 */
#include "builder/link_conversion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/command_line.h"
#include "base/failure.h"
#include "base/hash_map.h"
#include "base/id_pair_lines.h"
#include "base/input_file.h"
#include "base/output_file.h"
#include "base/pair_key.h"
#include "builder/rdf_reader.h"
#include "builder/subject_names.h"

namespace lodmatch {
namespace {

constexpr std::string_view owlSameAs = "http://www.w3.org/2002/07/owl#sameAs";
constexpr std::string_view alignmentNamespace =
    "http://knowledgeweb.semanticweb.org/heterogeneity/alignment#";

std::string lowered(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes past ASCII have where char is signed. Folding goes byte by byte, not by Unicode
    // character.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Trims the outer whitespace first, so that a carriage return left by a CRLF line end does not
// hide the closing bracket. One pair of brackets is removed, and only when both are there;
// whitespace inside them stays.
std::string stripBrackets(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    text.erase(0, start);
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

using Link = std::pair<std::string, std::string>;

std::vector<Link> readTsvLinks(const std::string& path) {
    std::ifstream in = openInputFile(path);
    std::vector<Link> links;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitTokens(line, "\t");
        // Lines with fewer than two fields, blank ones included, are skipped before they become
        // links, so they show up neither in the read count nor among the unmapped. Fields after
        // the second are ignored.
        if (fields.size() < 2) continue;
        links.emplace_back(stripBrackets(fields[0]), stripBrackets(fields[1]));
    }
    return links;
}

// owl:sameAs triples, and Alignment cells (entity1, entity2), in file order.
std::vector<Link> readRdfLinks(const std::string& path) {
    std::vector<Link> links;
    // The two entities of a cell arrive as separate statements, possibly with others between them,
    // so they are collected here under the cell's subject until the whole file is read.
    HashMap<std::string, std::pair<std::string, std::string>> cells;
    std::vector<std::string> cellOrder;
    readRdfFile(path, "", [&](const RdfTerm& s, const RdfTerm& p, const RdfTerm& o) {
        // These links are added at once, while cells wait for the end of the file. In a file
        // holding both kinds, the sameAs links therefore come first.
        if (p.text == owlSameAs) {
            links.emplace_back(std::string(s.text), std::string(o.text));
            return;
        }
        // The size test makes this an exact match: 7 is the length of "entity1" and "entity2".
        // Without it, a longer property name that merely ends that way would pass.
        const bool first = p.text.size() == alignmentNamespace.size() + 7 &&
                           p.text.starts_with(alignmentNamespace) && endsWith(p.text, "entity1");
        const bool second = p.text.size() == alignmentNamespace.size() + 7 &&
                            p.text.starts_with(alignmentNamespace) && endsWith(p.text, "entity2");
        if (!first && !second) return;
        // The prefix keeps a blank node labelled x apart from a cell whose IRI text is x.
        const std::string cell =
            std::string(s.type == RdfTermType::blank ? "_:" : "") + std::string(s.text);
        // Finds the cell or creates it with both entities empty. If a cell states the same entity
        // twice, the later value replaces the earlier one.
        auto [it, added] = cells.try_emplace(cell);
        if (added) cellOrder.push_back(cell);
        (first ? it->second.first : it->second.second) = std::string(o.text);
    });
    // Walks the cells by first appearance, an order the hash map does not record. A cell with just
    // one of its entities gives no link.
    for (const std::string& cell : cellOrder) {
        const auto& [entity1, entity2] = cells.at(cell);
        if (!entity1.empty() && !entity2.empty()) links.emplace_back(entity1, entity2);
    }
    return links;
}

HashMap<std::string, int32_t> idsByName(const std::vector<std::string>& names, bool ignoreCase) {
    HashMap<std::string, int32_t> ids;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // try_emplace leaves an existing entry alone, so the lowest id wins when names repeat.
        // With ignoreCase, "Ab" at 0 and "aB" at 3 share the key "ab", which maps to 0.
        ids.try_emplace(ignoreCase ? lowered(names[i]) : names[i], static_cast<int32_t>(i));
    }
    return ids;
}

// Works in a single pass over the input, so the ampersands it writes are not themselves escaped
// again.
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
        // Compared as a signed char, the bytes of non-ASCII UTF-8 characters would be negative and
        // pass the u <= 0x20 test; as unsigned they are copied through raw.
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

}  // namespace

LabelConversion convertLabels(const std::string& sourceDirectory,
                              const std::string& targetDirectory, const std::string& input,
                              const std::string& output, bool ignoreCase) {
    const HashMap<std::string, int32_t> sources =
        idsByName(readSubjectNames(sourceDirectory), ignoreCase);
    const HashMap<std::string, int32_t> targets =
        idsByName(readSubjectNames(targetDirectory), ignoreCase);
    // The suffix test is case-sensitive: a name ending in ".TSV" is read as RDF.
    const std::vector<Link> links = endsWith(input, ".tsv") || endsWith(input, ".txt")
                                        ? readTsvLinks(input)
                                        : readRdfLinks(input);
    LabelConversion result;
    HashSet<PairKey> written;
    std::ostringstream text;
    // Folds the IRI exactly as idsByName folded the keys; the two must agree or lookups miss.
    // Returns -1 for an unknown name, which cannot clash with an id since ids start at 0.
    auto find = [&](const HashMap<std::string, int32_t>& ids, const std::string& iri) {
        auto found = ids.find(ignoreCase ? lowered(iri) : iri);
        return found == ids.end() ? -1 : found->second;
    };
    for (const auto& [first, second] : links) {
        ++result.read;
        int32_t source = find(sources, first);
        int32_t target = find(targets, second);
        // The swapped reading is tried only when the stated direction fails, and is taken only
        // when both ends map. A link is never half swapped.
        if (source < 0 || target < 0) {
            const int32_t swappedSource = find(sources, second);
            const int32_t swappedTarget = find(targets, first);
            if (swappedSource >= 0 && swappedTarget >= 0) {
                source = swappedSource;
                target = swappedTarget;
            }
        }
        if (source < 0 || target < 0) {
            // Adds one IRI per failed link, the first when both are unknown, so read equals mapped
            // plus the size of unmapped.
            result.unmapped.push_back(source < 0 ? first : second);
            continue;
        }
        // Counted before duplicates are dropped: two links that give the same id pair add 2 here
        // but one line to the output.
        ++result.mapped;
        if (written.insert(makePairKey(source, target)).second)
            text << source << '\t' << target << '\n';
    }
    // The output is opened after the inputs have been read and mapped, so a failure there comes
    // before the file is touched.
    OutputFile file(output);
    const std::string bytes = text.str();
    file.write(bytes.data(), bytes.size());
    file.commit();
    return result;
}

namespace {

// The ids index the source and target name lists. The score stays text so that TSV output repeats
// it digit for digit.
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
            // A negative id turns into a huge unsigned value and fails the same test, so one
            // comparison covers both ends of the range. exportLinks indexes the name lists without
            // checking again.
            if (static_cast<std::size_t>(source) >= sourceCount ||
                static_cast<std::size_t>(target) >= targetCount) {
                failData("", input,
                         "line " + std::to_string(line) + ": subject ids outside the repositories");
            }
            links.push_back({source, target, fields.size() > 2 ? fields[2] : "1"});
        });
    return links;
}

// The Alignment format's measure is a confidence in [0, 1]. Scores already in that range are
// kept; otherwise every score is divided by the largest, so the best link measures 1 and the
// order of links is kept. Scores below 0 measure 0.
std::vector<double> alignmentMeasures(const std::vector<ResultLink>& links) {
    std::vector<double> measures;
    // Starting at 1 leaves scores within [0, 1] undivided and rules out division by zero. Scores
    // 4, 2 and -1 give 1, 0.5 and 0.
    double largest = 1.0;
    for (const ResultLink& link : links) {
        const double score = std::strtod(link.score.c_str(), nullptr);
        // Infinities and NaN measure 0, which also keeps them out of the maximum. Text that strtod
        // cannot read counts as 0 too.
        measures.push_back(std::isfinite(score) ? std::max(score, 0.0) : 0.0);
        largest = std::max(largest, measures.back());
    }
    for (double& measure : measures) measure /= largest;
    return measures;
}

}  // namespace

int64_t exportLinks(const std::string& sourceDirectory, const std::string& targetDirectory,
                    const std::string& input, const std::string& output, LinkFormat format) {
    const std::vector<std::string> sources = readSubjectNames(sourceDirectory);
    const std::vector<std::string> targets = readSubjectNames(targetDirectory);
    const std::vector<ResultLink> links = readResultLinks(input, sources.size(), targets.size());
    // Holds one measure per link at the same index, or nothing for the other formats, which do not
    // read it.
    const std::vector<double> measures =
        format == LinkFormat::alignment ? alignmentMeasures(links) : std::vector<double>{};

    OutputFile file(output);
    std::ostream& out = file.stream();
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
            case LinkFormat::alignment: {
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
    // Closes the elements opened before the loop, so an input without links still gives a complete
    // document. This must come before the commit.
    if (format == LinkFormat::alignment) out << "</Alignment>\n</rdf:RDF>\n";
    file.commit();
    return static_cast<int64_t>(links.size());
}

}  // namespace lodmatch
