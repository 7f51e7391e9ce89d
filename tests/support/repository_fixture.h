// A small repository built in code and written through the project's own writers.
#pragma once

#include <string>

#include "repository/repository_writer.h"

namespace lodmatch::testing {

// Three subjects over three predicates:
//   predicate 0 "name"  (kind 0): tokenised text
//   predicate 1 "year"  (kind 1): numbers, one value that does not parse
//   predicate 2 "city"  (kind 3): plain text
// Tokens are lower-case words; idf lists "anna", "berlin", "smith", "paris".
RepositoryContent sampleRepository();

// ValueRecord whose tokens are the blank-separated words of `text`, lower-cased.
ValueRecord tokenisedValue(const std::string& text);

}  // namespace lodmatch::testing
