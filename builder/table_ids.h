// How the rows and columns of a table become IRIs, and back: "<base><id>" for a row and
// "<base><column name>" for a column, the id or name percent-encoded as one path segment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lodmatch {

// `text` as one IRI path segment: unreserved ASCII (letters, digits, "-._~") and non-ASCII
// bytes are kept, every other byte becomes %XX. So ids holding '/', ':' or '#' stay one
// segment and the base can be told apart from the id.
std::string encodeIriSegment(std::string_view text);

// The inverse of encodeIriSegment; std::nullopt when `segment` holds a malformed escape.
std::optional<std::string> decodeIriSegment(std::string_view segment);

// The base a table gets when none is given: "urn:lodmatch:<file name>:", the file name
// without its folder and its .csv, .tsv and .gz endings, encoded as a segment.
std::string defaultTableBase(const std::string& path);

// The base that the subject IRIs `names` share: their longest common prefix, cut after its
// last ':', '/' or '#'. Right for every table repository whose base ends in one of those (the
// default base does); empty when the names share no such prefix.
std::string inferSubjectBase(const std::vector<std::string>& names);

}  // namespace lodmatch
