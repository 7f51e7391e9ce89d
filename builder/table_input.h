// A table as RDF: each row one subject, each column one predicate, each non-empty cell a plain
// literal. Subject IRIs are "<base><id>" (the id column's cell, or the row's number from 1
// without one), predicate IRIs "<base><column name>" (see table_ids.h).
#pragma once

#include <cstdint>
#include <string>

#include "builder/csv_table.h"
#include "builder/rdf_reader.h"

namespace lodmatch {

struct TableOptions {
    std::string id;      // the column that identifies a row; empty: rows are numbered
    std::string base;    // the IRI base; empty: defaultTableBase of the file
    std::string multi;   // when set, cells are split at it into several values
    int separator = -1;  // the separator; -1: by the file's ending (',' or a tab)
    int quote = '"';     // the quote character, -1 for none
    int escape = -1;     // the character that escapes a quote inside a quoted cell, -1 for none
};

struct TableSummary {
    int64_t rows = 0;          // data rows read (the header not counted)
    int64_t duplicateIds = 0;  // rows skipped because an earlier row had their id
    int64_t firstDuplicateLine = 0;
    int64_t rowsWithoutId = 0;  // rows skipped because their id cell is empty
    int64_t latin1Cells = 0;    // cells that were not UTF-8, read as Latin-1
};

// Reads the table at `path` and calls `handler` for every triple, row by row. Fails (exit 1)
// naming the file (and line) on an empty file, an id column the header does not name, a row
// with more non-empty cells than the header has columns, or a quoted cell left open. A row
// with fewer cells is read as if the missing ones were empty. A cell that is not well-formed
// UTF-8 is read as Latin-1.
TableSummary readTableFile(const std::string& path, const TableOptions& options,
                           const TripleHandler& handler,
                           const std::function<void(int64_t)>& progressBytes = {});

}  // namespace lodmatch
