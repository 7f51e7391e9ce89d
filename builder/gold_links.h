// Reading ground-truth links: a TSV of two IRIs a line, owl:sameAs triples, or the cells of an
// Alignment-format document (the format OAEI reference alignments use).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lodmatch {

// The Alignment format's namespace as most documents declare it. Documents in the wild also
// declare it without the final '#', which makes the parser join the names directly to it
// ("...alignmentCell"); `alignmentLocalName` reads both.
inline constexpr std::string_view alignmentNamespace =
    "http://knowledgeweb.semanticweb.org/heterogeneity/alignment#";

// The name of an Alignment-format term ("Cell", "entity1", "relation") whatever form of the
// namespace it was written under; empty when `iri` is not in that namespace.
std::string_view alignmentLocalName(std::string_view iri);

// Which columns of a gold table hold the two ids; empty: the first and the second.
struct GoldTableColumns {
    std::string source;
    std::string target;
};

struct GoldLinks {
    std::vector<std::pair<std::string, std::string>> links;  // in file order
    bool ids = false;                                        // the links are table ids, not IRIs
    bool alignment = false;      // the input holds Alignment-format terms
    int64_t otherRelations = 0;  // cells skipped because their relation is not equivalence
};

// Reads `path` as
// - a gold table of ids (a header row, then rows; see csv_table.h) when it ends in .csv, or in
//   .tsv and `columns` names a column or its first line does not hold two IRIs;
// - two IRIs a line, tab-separated (angle brackets optional), for other .tsv and .txt files;
// - otherwise RDF: owl:sameAs triples, and Alignment cells whose relation is "=" or not given.
// Fails (exit 1) when a gold table's header lacks a named column.
GoldLinks readGoldLinks(const std::string& path, const GoldTableColumns& columns = {});

}  // namespace lodmatch
