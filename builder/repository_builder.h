// Builds a repository directory from RDF files and tables: the items (subjects) with their values,
// value kinds, tokens, term and document frequencies, token indexes and predicate profiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/output_lock.h"
#include "builder/table_input.h"

namespace lodmatch {

struct BuildOptions {
    std::vector<std::string> inputs;            // RDF files, read in order
    std::string output;                         // repository directory to create (or replace)
    std::vector<std::string> classes;           // when set, only subjects typed with one of these
    int32_t expand = 1;                         // hops through which neighbour nodes give values
    std::vector<int32_t> prefixes = {1, 2, 3};  // prefix token indexes to write
    std::string format;  // "csv", "tsv" or an RDF format; empty: by file extension
    TableOptions table;  // how tables (.csv, .tsv) become subjects and values
    // What the build may hold in memory: once it holds a quarter of it, new large arrays go to
    // a temporary file in `temp` (empty: the output's parent folder), paged in as they are used.
    int64_t memory = int64_t{2} << 30;
    std::string temp;
};

struct BuildSummary {
    int32_t items = 0;
    int32_t predicates = 0;
    int64_t triples = 0;
    int32_t tokens = 0;
    std::vector<std::string> remarks;  // what was skipped or repaired in the input, per file
    int64_t bytesSpilled = 0;          // bytes of arrays placed in the temporary file
};

// Parses every input and writes the repository under a temporary name, renamed into place
// when complete; an existing repository at `output` (a directory holding only the files the
// builder writes) is replaced. Fails (exit 1) on unreadable or malformed input, when no item
// is found, or when `output` exists and is anything else: nothing the builder did not write
// is ever deleted.
BuildSummary buildRepository(const BuildOptions& options);

// Locks `output` for one build (the lock file is "<output>.lock" beside it), creating missing
// parent folders, and removes what killed builds of the same output left behind.
OutputLock lockBuildOutput(const std::string& output);

}  // namespace lodmatch
