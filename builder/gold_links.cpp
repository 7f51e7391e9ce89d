/*
 * Turns a ground-truth input into one list of link pairs, choosing the reader from the path's
 * ending, the named columns and, for .tsv and .txt, a look at the first line. Table rows,
 * tab-separated IRI pairs and sameAs triples become links as they are read, while Alignment cells
 * arrive as scattered triples and are gathered first, then turned into links after the whole
 * document has been parsed. The readers share no state: each fills its own GoldLinks, whose flags
 * tell the caller whether the texts are table ids and whether Alignment terms were seen.
 */
#include "builder/gold_links.h"

#include <cctype>
#include <fstream>
#include <optional>

#include "base/command_line.h"
#include "base/failure.h"
#include "base/hash_map.h"
#include "base/input_file.h"
#include "base/text.h"
#include "builder/csv_table.h"
#include "builder/rdf_reader.h"
#include "builder/utf8_check.h"

namespace lodmatch {
namespace {

constexpr std::string_view owlSameAs = "http://www.w3.org/2002/07/owl#sameAs";

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Trims first so that the brackets are found at the very ends. The size test also keeps front()
// and back() off an empty text.
std::string stripBrackets(std::string_view text) {
    text = trimmed(text);
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

GoldLinks readTsvLinks(const std::string& path) {
    std::ifstream in = openInputFile(path);
    GoldLinks gold;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitTokens(line, "\t");
        // Lines with fewer than two fields are skipped without an error, and fields after the
        // second are ignored.
        if (fields.size() < 2) continue;
        gold.links.emplace_back(stripBrackets(fields[0]), stripBrackets(fields[1]));
    }
    return gold;
}

std::optional<std::size_t> columnIndex(const std::vector<std::string>& header,
                                       const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        // The header cell is trimmed but `name` is compared as given, case included. Of duplicate
        // column names, the first wins.
        if (trimmed(header[i]) == name) return i;
    }
    return std::nullopt;
}

GoldLinks readTableLinks(const std::string& path, const TableSyntax& syntax,
                         const GoldTableColumns& columns) {
    GoldLinks gold;
    gold.ids = true;
    std::size_t source = 0;
    std::size_t target = 1;
    bool headerRead = false;
    readTableRows(path, syntax, [&](std::vector<std::string>& cells, int64_t) {
        for (std::string& cell : cells) {
            // Repairs in place before the header is compared, so column names and ids go through
            // the same treatment.
            if (invalidUtf8Offset(cell) != std::string::npos) cell = repairedAsLatin1(cell);
        }
        if (!headerRead) {
            headerRead = true;
            for (const auto& [name, index] :
                 {std::pair{&columns.source, &source}, std::pair{&columns.target, &target}}) {
                // An unnamed column keeps its default. With just the target named and found at
                // index 3, the source stays 0 and the target becomes 3.
                if (name->empty()) continue;
                const std::optional<std::size_t> found = columnIndex(cells, *name);
                if (!found) failData("", path, "the header has no column \"" + *name + "\"");
                *index = *found;
            }
            return;
        }
        // A row too short to hold both columns is dropped, as is one where either id is blank
        // after trimming.
        if (source >= cells.size() || target >= cells.size()) return;
        const std::string_view first = trimmed(cells[source]);
        const std::string_view second = trimmed(cells[target]);
        // The views point into `cells`, which is cleared after this row, so the link must take its
        // own copies.
        if (!first.empty() && !second.empty()) gold.links.emplace_back(first, second);
    });
    return gold;
}

// True when the first line of `path` holds two IRIs (or at least two words with a ':').
bool startsWithIriPair(const std::string& path) {
    std::ifstream in = openInputFile(path);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> fields = splitTokens(line, "\t");
    return fields.size() >= 2 && stripBrackets(fields[0]).find(':') != std::string::npos &&
           stripBrackets(fields[1]).find(':') != std::string::npos;
}

struct Cell {
    std::string entity1;
    std::string entity2;
    std::string relation;  // empty when the cell gives none
};

// The relation of a cell names equivalence as "=" (a literal, or an IRI ending in it).
bool isEquivalence(std::string_view relation) {
    relation = trimmed(relation);
    // A missing relation counts as equivalence. An IRI ending in "#=" passes too, while "<" or
    // ">=" does not.
    return relation.empty() || relation == "=" || endsWith(relation, "#=");
}

GoldLinks readRdfLinks(const std::string& path) {
    GoldLinks gold;
    HashMap<std::string, Cell> cells;
    // Keeps the cells in order of first appearance, which the hash map does not preserve.
    std::vector<std::string> cellOrder;
    readRdfFile(path, "", [&](const RdfTerm& s, const RdfTerm& p, const RdfTerm& o) {
        if (p.text == owlSameAs) {
            gold.links.emplace_back(std::string(s.text), std::string(o.text));
            return;
        }
        const std::string_view name = alignmentLocalName(p.text);
        if (name.empty()) {
            if (o.type == RdfTermType::iri && !alignmentLocalName(o.text).empty())
                gold.alignment = true;  // an Alignment or Cell typed as such
            return;
        }
        gold.alignment = true;
        if (name != "entity1" && name != "entity2" && name != "relation") return;
        // The "_:" prefix keeps a blank node from sharing a key with an IRI of the same text.
        const std::string cellName =
            std::string(s.type == RdfTermType::blank ? "_:" : "") + std::string(s.text);
        auto [it, added] = cells.try_emplace(cellName);
        if (added) cellOrder.push_back(cellName);
        // A property given twice for one cell overwrites the earlier value.
        Cell& cell = it->second;
        (name == "entity1"   ? cell.entity1
         : name == "entity2" ? cell.entity2
                             : cell.relation) = std::string(o.text);
    });
    for (const std::string& name : cellOrder) {
        const Cell& cell = cells.at(name);
        // An incomplete cell is dropped before its relation is looked at, so it is not counted in
        // otherRelations.
        if (cell.entity1.empty() || cell.entity2.empty()) continue;
        if (!isEquivalence(cell.relation)) {
            ++gold.otherRelations;
            continue;
        }
        gold.links.emplace_back(cell.entity1, cell.entity2);
    }
    return gold;
}

}  // namespace

std::string_view alignmentLocalName(std::string_view iri) {
    // Leaves the '#' out of the prefix, so "...alignment#Cell" and "...alignmentCell" both give
    // "Cell". The result is a view into `iri` and lives no longer than its text.
    const std::string_view base = alignmentNamespace.substr(0, alignmentNamespace.size() - 1);
    if (!iri.starts_with(base)) return {};
    iri.remove_prefix(base.size());
    if (iri.starts_with('#')) iri.remove_prefix(1);
    return iri;
}

GoldLinks readGoldLinks(const std::string& path, const GoldTableColumns& columns) {
    const bool namedColumns = !columns.source.empty() || !columns.target.empty();
    // Tested before isTablePath, which accepts .tsv as well. A name such as links.tsv.gz falls
    // through to it and is read as a table without a look at its first line.
    if (endsWith(path, ".tsv") || endsWith(path, ".txt")) {
        TableSyntax syntax;
        syntax.separator = '\t';
        return namedColumns || !startsWithIriPair(path) ? readTableLinks(path, syntax, columns)
                                                        : readTsvLinks(path);
    }
    if (isTablePath(path)) return readTableLinks(path, defaultTableSyntax(path), columns);
    return readRdfLinks(path);
}

}  // namespace lodmatch
