/*
 * Streams a delimited table through a row callback that turns cells into triples and passes them
 * to the handler at once, so rows are not collected. The first row fixes the predicate IRIs and
 * the id column, and later rows depend on both. What must survive between rows, such as the ids
 * seen and the running counts, lives outside the callback and is captured by reference. Structural
 * errors go to failData, while rows with a missing or repeated id are counted and skipped.
 */
#include "builder/table_input.h"

#include <cctype>
#include <optional>

#include "base/failure.h"
#include "base/hash_map.h"
#include "base/text.h"
#include "builder/table_ids.h"
#include "builder/utf8_check.h"

namespace lodmatch {
namespace {

// The header's column names, trimmed; an unnamed column is called "column<N>" (from 1).
std::vector<std::string> columnNames(const std::vector<std::string>& header) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string_view name = trimmed(header[i]);
        // The number is the column's position, not a count of unnamed columns: the header
        // "id,,name" gives "column2" for its middle cell.
        names.emplace_back(name.empty() ? "column" + std::to_string(i + 1) : std::string(name));
    }
    return names;
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

TableSummary readTableFile(const std::string& path, const TableOptions& options,
                           const TripleHandler& handler,
                           const std::function<void(int64_t)>& progressBytes) {
    TableSyntax syntax = defaultTableSyntax(path);
    // Starts from the syntax chosen by the file's ending, so a negative option leaves that
    // separator in place. Quote and escape are overwritten in either case, -1 included.
    if (options.separator >= 0) syntax.separator = static_cast<char>(options.separator);
    syntax.quote = options.quote;
    syntax.escape = options.escape;
    const std::string base = options.base.empty() ? defaultTableBase(path) : options.base;

    TableSummary summary;
    std::vector<std::string> predicates;  // IRIs of the columns
    std::optional<std::size_t> idColumn;
    bool headerRead = false;
    HashSet<std::string> ids;
    std::string subject;
    readTableRows(
        path, syntax,
        [&](std::vector<std::string>& cells, int64_t line) {
            // Repair runs before the header test, so column names are repaired and counted in
            // latin1Cells as well, and the trimming, id comparison and encoding below see the
            // repaired text.
            for (std::string& cell : cells) {
                if (invalidUtf8Offset(cell) == std::string::npos) continue;
                cell = repairedAsLatin1(cell);
                ++summary.latin1Cells;
            }
            if (!headerRead) {
                headerRead = true;
                const std::vector<std::string> names = columnNames(cells);
                for (const std::string& name : names)
                    predicates.push_back(base + encodeIriSegment(name));
                if (!options.id.empty()) {
                    // The option is compared with the trimmed names, generated ones such as
                    // "column2" included. If a name occurs twice, the leftmost column becomes the
                    // id column.
                    for (std::size_t i = 0; i < names.size() && !idColumn; ++i) {
                        if (names[i] == options.id) idColumn = i;
                    }
                    if (!idColumn) {
                        failData("", path,
                                 "the header has no id column \"" + options.id +
                                     "\" (columns: " + listed(names) + ")");
                    }
                }
                return;
            }
            // Surplus cells that are blank after trimming are tolerated, so trailing separators do
            // no harm. A surplus cell with text has no predicate to belong to and ends the
            // reading.
            for (std::size_t i = predicates.size(); i < cells.size(); ++i) {
                if (!trimmed(cells[i]).empty()) {
                    failData("", path,
                             "line " + std::to_string(line) + ": " + std::to_string(cells.size()) +
                                 " cells, but the header names " +
                                 std::to_string(predicates.size()) + " columns");
                }
            }
            // Counted before the id checks, so rows includes the rows skipped below. Without an id
            // column this count is also the row's number, which makes the first subject base +
            // "1".
            ++summary.rows;
            if (idColumn) {
                const std::string_view id =
                    *idColumn < cells.size() ? trimmed(cells[*idColumn]) : std::string_view();
                if (id.empty()) {
                    ++summary.rowsWithoutId;
                    return;
                }
                // The first row with an id wins and later ones give no triples. Ids are compared
                // trimmed but not yet encoded; since encoding is reversible, different ids cannot
                // end up as the same subject.
                if (!ids.emplace(id).second) {
                    if (summary.duplicateIds++ == 0) summary.firstDuplicateLine = line;
                    return;
                }
                subject = base + encodeIriSegment(id);
            } else {
                subject = base + std::to_string(summary.rows);
            }
            RdfTerm subjectTerm{RdfTermType::iri, subject, {}, {}};
            // Bounds the loop on both sides: a short row simply yields fewer triples, and blank
            // surplus cells are never looked up among the predicates.
            const std::size_t columns = std::min(cells.size(), predicates.size());
            for (std::size_t i = 0; i < columns; ++i) {
                if (idColumn && i == *idColumn) continue;
                RdfTerm predicateTerm{RdfTermType::iri, predicates[i], {}, {}};
                auto emit = [&](std::string_view value) {
                    value = trimmed(value);
                    if (value.empty()) return;
                    handler(subjectTerm, predicateTerm,
                            RdfTerm{RdfTermType::literal, value, {}, {}});
                };
                if (options.multi.empty()) {
                    emit(cells[i]);
                    continue;
                }
                // With multi set to ";", the cell "a; b;;c" gives a, b and c: each piece is
                // trimmed and the empty one is dropped by emit. The text after the last separator
                // is emitted after the loop, which also covers a cell without any separator.
                std::string_view rest = cells[i];
                for (std::size_t at = rest.find(options.multi); at != std::string_view::npos;
                     at = rest.find(options.multi)) {
                    emit(rest.substr(0, at));
                    rest.remove_prefix(at + options.multi.size());
                }
                emit(rest);
            }
        },
        progressBytes);
    // Reached with no header only if the callback never ran. A table with just a header passes and
    // reports zero rows.
    if (!headerRead) failData("", path, "the table is empty (no header row)");
    return summary;
}

}  // namespace lodmatch
