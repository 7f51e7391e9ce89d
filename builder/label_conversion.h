// Converting ground-truth links between IRIs into a label file of subject ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lodmatch {

struct LabelOptions {
    bool ignoreCase = false;  // match IRIs to subject names case-insensitively
    bool force = false;       // write the label file even when few links map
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
// other way round is mapped swapped. Writes nothing.
LabelConversion mapLabels(const std::string& sourceDirectory, const std::string& targetDirectory,
                          const std::string& input, const LabelOptions& options);

// Fails (exit 1) when the conversion is not worth writing, unless `options.force`: no link
// mapped, or fewer than half of the links read.
void checkLabelConversion(const LabelConversion& conversion, const std::string& input,
                          const LabelOptions& options);

// mapLabels, checkLabelConversion, then the label file written to `output`.
LabelConversion convertLabels(const std::string& sourceDirectory,
                              const std::string& targetDirectory, const std::string& input,
                              const std::string& output, const LabelOptions& options);

}  // namespace lodmatch
