// Converting ground-truth links between IRIs into a label file of subject ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lodmatch {

struct LabelOptions {
    bool ignoreCase = false;   // match IRIs to subject names case-insensitively
    bool force = false;        // write the label file even when few links map
    std::string sourceColumn;  // gold tables: the source id column; empty: the first
    std::string targetColumn;  // gold tables: the target id column; empty: the second
    std::string sourceBase;    // gold tables: the source table's IRI base; empty: inferred
    std::string targetBase;    // gold tables: the target table's IRI base; empty: inferred
};

struct LabelConversion {
    int64_t read = 0;                   // links read from the input
    int64_t mapped = 0;                 // of those, mapped to a source and a target subject
    int64_t otherRelations = 0;         // Alignment cells skipped: their relation is not "="
    bool alignment = false;             // the input is an Alignment-format document
    std::vector<std::string> unmapped;  // the IRIs of links that could not be mapped
    std::string labels;                 // "<source id>\t<target id>\n" lines, each pair once
};

// Reads the links of `input` (see readGoldLinks) and maps the first IRI of each to a source
// subject and the second to a target subject by subject name. A link whose IRIs only map the
// other way round is mapped swapped. Ids read from a gold table map through the rule tables
// are built with, "<base><id>" (see table_ids.h), the base inferred from each repository's
// subject names unless given; an id that does not map so is tried as an IRI. Writes nothing.
LabelConversion mapLabels(const std::string& sourceDirectory, const std::string& targetDirectory,
                          const std::string& input, const LabelOptions& options);

// Fails (exit 1) when the conversion is not worth writing, unless `options.force`: no link
// mapped, or fewer than half of the links read.
void checkLabelConversion(const LabelConversion& conversion, const std::string& input,
                          const LabelOptions& options);

// Writes the conversion's label lines to `output` (under a temporary name, renamed into place).
void writeLabelFile(const LabelConversion& conversion, const std::string& output);

// mapLabels, checkLabelConversion, then writeLabelFile.
LabelConversion convertLabels(const std::string& sourceDirectory,
                              const std::string& targetDirectory, const std::string& input,
                              const std::string& output, const LabelOptions& options);

}  // namespace lodmatch
