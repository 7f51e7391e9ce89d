#include "builder/csv_table.h"

#include <csv.h>

#include <string_view>

#include "base/failure.h"
#include "builder/byte_source.h"

namespace lodmatch {
namespace {

// libcsv's parser state while inside a field (its source calls it FIELD_BEGUN); with the
// field quoted, it means the quote was never closed.
constexpr int fieldBegunState = 2;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view withoutGz(std::string_view path) {
    if (endsWith(path, ".gz")) path.remove_suffix(3);
    return path;
}

// The row being assembled from libcsv's callbacks.
struct RowState {
    const std::function<void(std::vector<std::string>&, int64_t)>* onRow = nullptr;
    std::vector<std::string> cells;
    int64_t line = 0;     // the line being fed
    int64_t rowLine = 0;  // the line on which the current row started, 0 before its first cell
};

void onCell(void* text, std::size_t size, void* data) {
    auto* row = static_cast<RowState*>(data);
    if (row->rowLine == 0) row->rowLine = row->line;
    row->cells.emplace_back(static_cast<const char*>(text), size);
}

void onRowEnd(int, void* data) {
    auto* row = static_cast<RowState*>(data);
    (*row->onRow)(row->cells, row->rowLine == 0 ? row->line : row->rowLine);
    row->cells.clear();
    row->rowLine = 0;
}

// Rewrites an escaped quote (escape + quote) as a doubled quote, the form libcsv reads, and an
// escaped escape as the escape itself. `line` is one whole line, so no pair is split.
std::string unescaped(std::string_view line, char escape, char quote) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == escape && i + 1 < line.size()) {
            if (line[i + 1] == quote) {
                out += quote;
                out += quote;
                ++i;
                continue;
            }
            if (line[i + 1] == escape) {
                out += escape;
                ++i;
                continue;
            }
        }
        out += line[i];
    }
    return out;
}

}  // namespace

bool isTablePath(const std::string& path) {
    const std::string_view name = withoutGz(path);
    return endsWith(name, ".csv") || endsWith(name, ".tsv");
}

TableSyntax defaultTableSyntax(const std::string& path) {
    TableSyntax syntax;
    if (endsWith(withoutGz(path), ".tsv")) syntax.separator = '\t';
    return syntax;
}

void readTableRows(const std::string& path, const TableSyntax& syntax,
                   const std::function<void(std::vector<std::string>& cells, int64_t line)>& onRow,
                   const std::function<void(int64_t)>& progressBytes) {
    ByteSource source(path);
    csv_parser parser;
    if (csv_init(&parser, CSV_APPEND_NULL) != 0) failData("", path, "cannot start the parser");
    struct Release {
        csv_parser* parser;
        ~Release() { csv_free(parser); }
    } release{&parser};
    csv_set_delim(&parser, static_cast<unsigned char>(syntax.separator));
    // Without quoting, a byte that never occurs in text stands for the quote.
    csv_set_quote(&parser, syntax.quote < 0 ? 0 : static_cast<unsigned char>(syntax.quote));

    RowState row;
    row.onRow = &onRow;
    auto feed = [&](std::string_view line) {
        if (syntax.escape >= 0 && syntax.quote >= 0) {
            const std::string text =
                unescaped(line, static_cast<char>(syntax.escape), static_cast<char>(syntax.quote));
            if (csv_parse(&parser, text.data(), text.size(), onCell, onRowEnd, &row) !=
                text.size()) {
                failData("", path, csv_strerror(csv_error(&parser)));
            }
            return;
        }
        if (csv_parse(&parser, line.data(), line.size(), onCell, onRowEnd, &row) != line.size()) {
            failData("", path, csv_strerror(csv_error(&parser)));
        }
    };

    std::vector<unsigned char> buffer(1 << 16);
    std::string pending;  // bytes read but not yet fed: the start of a line not yet ended
    bool first = true;
    while (true) {
        const int got = source.read(buffer.data(), static_cast<unsigned>(buffer.size()));
        // Newlines are looked for only in the new bytes, so a long line costs linear time.
        std::size_t searchFrom = pending.size();
        pending.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got));
        if (first && got > 0) {
            // A read returns less than asked only at the end, so a mark is whole here.
            if (pending.starts_with("\xEF\xBB\xBF")) pending.erase(0, 3);
            searchFrom = 0;
            first = false;
        }
        std::size_t start = 0;
        for (std::size_t end = pending.find('\n', searchFrom); end != std::string::npos;
             end = pending.find('\n', start)) {
            ++row.line;
            feed(std::string_view(pending).substr(start, end + 1 - start));
            start = end + 1;
        }
        pending.erase(0, start);
        if (progressBytes) progressBytes(source.compressedOffset());
        if (got == 0) break;
    }
    if (!pending.empty()) {
        ++row.line;
        feed(pending);
    }
    if (parser.pstate == fieldBegunState && parser.quoted) {
        failData("", path,
                 "line " + std::to_string(row.rowLine == 0 ? row.line : row.rowLine) +
                     ": a quoted cell is never closed (the file ends inside it)");
    }
    csv_fini(&parser, onCell, onRowEnd, &row);
}

}  // namespace lodmatch
