// Reading a delimited table (CSV, TSV; plain or gzip-compressed) row by row with libcsv:
// RFC 4180 quoting (separators, quotes and line breaks inside quoted cells, a doubled quote
// for a quote), CRLF or LF line ends, a leading UTF-8 byte-order mark, blank lines skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lodmatch {

struct TableSyntax {
    char separator = ',';
    int quote = '"';  // the quote character, or -1 for none
    int escape = -1;  // a character that escapes the quote inside quoted cells ('\\'), or -1
};

// True when `path` names a table: it ends in .csv or .tsv, optionally followed by .gz.
bool isTablePath(const std::string& path);

// The syntax of the table at `path`: ',' for .csv, a tab for .tsv, '"' quotes, no escape.
TableSyntax defaultTableSyntax(const std::string& path);

// Calls `onRow` for every row (header included) with its cells, untrimmed, and the line on
// which the row starts. `progressBytes`, when set, gets the bytes of the file read so far.
// Fails (exit 1) naming the file on a read error or a quoted cell still open at the end.
void readTableRows(const std::string& path, const TableSyntax& syntax,
                   const std::function<void(std::vector<std::string>& cells, int64_t line)>& onRow,
                   const std::function<void(int64_t)>& progressBytes = {});

}  // namespace lodmatch
