// Publishing a result file's links between the subjects' IRIs.
#pragma once

#include <cstdint>
#include <string>

namespace lodmatch {

// Formats of exported links.
enum class LinkFormat { ntriples, tsv, alignment, csv };

// Reads a result file ("<source id>\t<target id>\t<score>" lines) and writes its links with
// the subjects' IRIs in `format`; `csv` writes "source,target,score" rows under that header,
// with the ids the tables gave their rows (see table_ids.h), or the IRIs of other subjects. Returns
// the number of links written. Fails (exit 1) on a line whose ids are outside the repositories.
int64_t exportLinks(const std::string& sourceDirectory, const std::string& targetDirectory,
                    const std::string& input, const std::string& output, LinkFormat format);

}  // namespace lodmatch
