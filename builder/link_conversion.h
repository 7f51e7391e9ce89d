// Converting ground-truth links into label files, and result files into linked-data links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lodmatch {

struct LabelConversion {
    int64_t read = 0;
    int64_t mapped = 0;
    std::vector<std::string> unmapped;  // the IRIs of links that could not be mapped
};

// Reads links from `input` (a TSV of two IRIs per line, angle brackets optional, when the file
// ends in .tsv or .txt; otherwise RDF holding owl:sameAs triples or Alignment-format cells),
// maps the first IRI to a source subject and the second to a target subject by subject name
// (case-insensitively with `ignoreCase`), and writes "<source id>\t<target id>" lines to
// `output`. A link whose IRIs only map the other way round is mapped swapped.
LabelConversion convertLabels(const std::string& sourceDirectory,
                              const std::string& targetDirectory, const std::string& input,
                              const std::string& output, bool ignoreCase);

// Formats of exported links.
enum class LinkFormat { ntriples, tsv, alignment };

// Reads a result file ("<source id>\t<target id>\t<score>" lines) and writes its links with
// the subjects' IRIs in `format`. Returns the number of links written. Fails (exit 1) on a
// line whose ids are outside the repositories.
int64_t exportLinks(const std::string& sourceDirectory, const std::string& targetDirectory,
                    const std::string& input, const std::string& output, LinkFormat format);

}  // namespace lodmatch
