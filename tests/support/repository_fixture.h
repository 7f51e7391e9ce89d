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

namespace lodmatch::testing {

// One predicate of a repository built for alignment and blocking tests.
struct PredicateSpec {
    std::string name;
    int32_t kind = 0;
    std::vector<std::string> values;  // the value list (tokens for kind 0)
    int32_t count = 10;
    float length = 10;
    float coverage = 1;
    float rank = 1;
    // Posting lists: token -> subject ids (written to the plain index and to prefix index 1).
    std::vector<PostingList> postings;
};

// A repository of `subjectCount` subjects (without subject records) whose predicates are
// `predicates`, in id order; its idf lists every token of the value lists and posting lists.
RepositoryContent repositoryWithPredicates(int32_t subjectCount,
                                           const std::vector<PredicateSpec>& predicates);

}  // namespace lodmatch::testing

namespace lodmatch::testing {

// `subjects` subjects whose predicate 0 "name" (kind 0) holds two to four words drawn from a
// 40-word vocabulary, and predicate 1 "year" (kind 1) a number; weight figures vary. The same
// seed gives the same repository. Profiles, idf and both token indexes are filled.
RepositoryContent syntheticRepository(int32_t subjects, uint32_t seed);

}  // namespace lodmatch::testing
