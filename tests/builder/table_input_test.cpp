/*
 * Reads CSV and TSV text at three levels: raw rows, triples, and whole repositories. The fixture
 * writes each text into a temporary directory and gathers what the reader's callbacks deliver, so
 * that tests compare plain vectors. The tests cover quoting and line numbers, how ids, headers and
 * cells turn into triples, and the messages for tables that are refused. The last one builds a
 * table and its hand-written N-Triples side by side and compares the files.
 */
#include "builder/table_input.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "base/failure.h"
#include "builder/csv_table.h"
#include "builder/repository_builder.h"
#include "builder/table_ids.h"
#include "tests/support/capture_output.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct TableTest : ::testing::Test {
    testing::TemporaryDirectory directory;

    // Collects the rows, header included, in the order the callback receives them. When lines is
    // given, it gets one number per row, so both vectors have the same length.
    Rows rowsOf(const std::string& name, const std::string& text, const TableSyntax& syntax,
                std::vector<int64_t>* lines = nullptr) {
        testing::writeText(directory.file(name), text);
        Rows rows;
        readTableRows(directory.file(name), syntax,
                      [&](std::vector<std::string>& cells, int64_t line) {
                          // Copies the cells, since the callback gets them by mutable reference
                          // and the reader owns that vector.
                          rows.push_back(cells);
                          if (lines) lines->push_back(line);
                      });
        return rows;
    }
    // Every triple of the table as "subject predicate value" lines.
    std::vector<std::string> triplesOf(const std::string& name, const std::string& text,
                                       const TableOptions& options,
                                       TableSummary* summary = nullptr) {
        testing::writeText(directory.file(name), text);
        std::vector<std::string> triples;
        const TableSummary read =
            readTableFile(directory.file(name), options,
                          [&](const RdfTerm& s, const RdfTerm& p, const RdfTerm& o) {
                              // Table cells become literals even when they look like numbers; this
                              // runs for each triple of each test that comes through here.
                              EXPECT_EQ(o.type, RdfTermType::literal);
                              triples.push_back(std::string(s.text) + " " + std::string(p.text) +
                                                " " + std::string(o.text));
                          });
        if (summary) *summary = read;
        return triples;
    }
};

TEST_F(TableTest, QuotingLineEndsAndMarksReadAsWritten) {
    TableSyntax apostrophes;
    apostrophes.quote = '\'';
    apostrophes.escape = '\\';
    TableSyntax unquoted;
    unquoted.separator = '\t';
    // A quote of -1 matches no character, so quote marks stay in the cell as ordinary text.
    unquoted.quote = -1;
    struct Case {
        std::string name;
        std::string text;
        TableSyntax syntax;
        Rows rows;
        std::vector<int64_t> lines;
    };
    const std::vector<Case> cases = {
        {"rfc4180.csv",
         "a,b,c\n1,\"x, y\",\"say \"\"hi\"\"\"\n2,\"two\nlines\",z\n",
         {},
         {{"a", "b", "c"}, {"1", "x, y", "say \"hi\""}, {"2", "two\nlines", "z"}},
         {1, 2, 3}},
        {"bom_crlf.csv",
         "\xEF\xBB\xBFid,name\r\n7,Ann\r\n\r\n8,Bo\r\n",
         {},
         {{"id", "name"}, {"7", "Ann"}, {"8", "Bo"}},
         {1, 2, 4}},
        {"apostrophes.csv",
         "id,name\n534,'arnie morton\\'s, chicago'\n",
         apostrophes,
         {{"id", "name"}, {"534", "arnie morton's, chicago"}},
         {1, 2}},
        {"unquoted.tsv", "a\tb\n\"x\t\"y\n", unquoted, {{"a", "b"}, {"\"x", "\"y"}}, {1, 2}},
        {"no_final_newline.csv", "a,b\n1,2", {}, {{"a", "b"}, {"1", "2"}}, {1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> lines;
        EXPECT_EQ(rowsOf(c.name, c.text, c.syntax, &lines), c.rows) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    // A compressed table reads the same.
    const std::string compressed = directory.file("rfc4180.csv.gz");
    gzFile file = gzopen(compressed.c_str(), "wb");
    gzwrite(file, cases[0].text.data(), static_cast<unsigned>(cases[0].text.size()));
    // Closing flushes the compressed data, so it has to come before the table is read back.
    gzclose(file);
    Rows rows;
    // The syntax is picked from the path, so the name ending in .csv.gz must lead to the same
    // separator and quote as the plain .csv one.
    readTableRows(compressed, defaultTableSyntax(compressed),
                  [&](std::vector<std::string>& cells, int64_t) { rows.push_back(cells); });
    EXPECT_EQ(rows, cases[0].rows);
}

TEST_F(TableTest, RowsBecomeSubjectsAndCellsValues) {
    TableOptions options;
    options.id = "id";
    options.base = "http://t.org/";
    // Splits a cell into several values at the semicolon; the blank after it is trimmed, so
    // "Smith; Jones" gives Smith and Jones.
    options.multi = ";";
    TableSummary summary;
    const std::vector<std::string> triples =
        triplesOf("people.csv",
                  "id,name,authors,year\n"
                  "a/1,Ann,\"Smith; Jones\",1999\n"
                  "b 2,Bo\n"         // ragged: missing cells are empty
                  "a/1,Dup,,2000\n"  // the first row with an id wins
                  ",No id,,\n"
                  "c,\xE9t\xE9,,2001,,\n",  // Latin-1 cell; empty extra cells are fine
                  options, &summary);
    // Subject and predicate are the base followed by the percent-encoded id or column name, so
    // "a/1" ends in a%2F1 and "b 2" in b%202. The id column gives no triple of its own, and empty
    // cells give none either. The second a/1 row is dropped whole: neither Dup nor 2000 shows up.
    // The Latin-1 bytes arrive as UTF-8.
    EXPECT_EQ(triples, (std::vector<std::string>{
                           "http://t.org/a%2F1 http://t.org/name Ann",
                           "http://t.org/a%2F1 http://t.org/authors Smith",
                           "http://t.org/a%2F1 http://t.org/authors Jones",
                           "http://t.org/a%2F1 http://t.org/year 1999",
                           "http://t.org/b%202 http://t.org/name Bo",
                           "http://t.org/c http://t.org/name \xC3\xA9t\xC3\xA9",
                           "http://t.org/c http://t.org/year 2001",
                       }));
    // The five rows are the data rows without the header, and they include the duplicate and the
    // one lacking an id.
    EXPECT_EQ(summary.rows, 5);
    EXPECT_EQ(summary.duplicateIds, 1);
    EXPECT_EQ(summary.firstDuplicateLine, 4);
    EXPECT_EQ(summary.rowsWithoutId, 1);
    EXPECT_EQ(summary.latin1Cells, 1);

    // Without an id column rows are numbered from 1 under the file's default base.
    EXPECT_EQ(triplesOf("My Table.tsv", "x\ty\nfoo\t\n", {}),
              std::vector<std::string>{"urn:lodmatch:My%20Table:1 urn:lodmatch:My%20Table:x foo"});
    // Undoes the encoding that the subjects above went through.
    EXPECT_EQ(decodeIriSegment("a%2F1").value(), "a/1");
    // The longest common prefix would be "urn:lodmatch:t:1", but the base has to stop at the
    // separator, or the ids would lose their first digit.
    EXPECT_EQ(inferSubjectBase({"urn:lodmatch:t:10", "urn:lodmatch:t:11"}), "urn:lodmatch:t:");
}

TEST_F(TableTest, BadTablesNameTheFileAndLine) {
    TableOptions byId;
    byId.id = "id";
    const std::vector<std::tuple<std::string, std::string, TableOptions, std::string>> cases = {
        {"open_quote.csv", "id,name\n1,ok\n2,\"never\nclosed\n", byId, "line 3: a quoted cell"},
        {"long_row.csv", "id,name\n1,a\n2,b,c\n", byId, "line 3: 3 cells, but the header names 2"},
        {"no_id.csv", "key,name\n1,a\n", byId, "no id column \"id\" (columns: key, name)"},
        {"empty.csv", "", {}, "the table is empty"},
    };
    for (const auto& [name, text, options, reason] : cases) {
        try {
            triplesOf(name, text, options);
            // Reached only when the read did not throw. ADD_FAILURE records the failure and lets
            // the remaining cases run.
            ADD_FAILURE() << name << " was read";
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(directory.file(name)), std::string::npos)
                << failure.what();
            EXPECT_NE(std::string(failure.what()).find(reason), std::string::npos)
                << failure.what();
        }
    }
}

// A table builds the very repository that the same statements in N-Triples build, so
// numbers get their kinds by the same rule and nothing downstream can tell the two apart.
TEST_F(TableTest, TableBuildsTheRepositoryOfItsTriples) {
    // The third row has an empty stock cell, and the N-Triples text accordingly has no stock
    // statement for urn:x:3. "12.50" keeps its final zero in both, as the literal text must agree.
    // The statements follow row order, then column order.
    testing::writeText(
        directory.file("t.csv"),
        "id,name,price,stock\n1,Red Lamp,12.50,3\n2,Blue Lamp,8,10\n3,Chair,99.9,\n");
    testing::writeText(
        directory.file("t.nt"),
        "<urn:x:1> <urn:x:name> \"Red Lamp\" .\n<urn:x:1> <urn:x:price> \"12.50\" .\n"
        "<urn:x:1> <urn:x:stock> \"3\" .\n<urn:x:2> <urn:x:name> \"Blue Lamp\" .\n"
        "<urn:x:2> <urn:x:price> \"8\" .\n<urn:x:2> <urn:x:stock> \"10\" .\n"
        "<urn:x:3> <urn:x:name> \"Chair\" .\n<urn:x:3> <urn:x:price> \"99.9\" .\n");
    BuildOptions fromTable;
    fromTable.inputs = {directory.file("t.csv")};
    fromTable.output = directory.file("table_repo");
    fromTable.table.id = "id";
    // With this base, id 1 becomes urn:x:1 and the column name becomes urn:x:name, the very IRIs
    // written out above.
    fromTable.table.base = "urn:x:";
    BuildOptions fromTriples;
    fromTriples.inputs = {directory.file("t.nt")};
    fromTriples.output = directory.file("triples_repo");
    testing::capturedOutput([&] {
        buildRepository(fromTable);
        buildRepository(fromTriples);
    });
    namespace fs = std::filesystem;
    int compared = 0;
    // Looks up each file of the N-Triples build under the same relative path in the table's
    // repository.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fromTriples.output)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), fromTriples.output).string();
        EXPECT_EQ(testing::readText(fromTable.output + "/" + relative),
                  testing::readText(entry.path().string()))
            << relative;
        ++compared;
    }
    // Keeps the comparison from passing on an almost empty output directory.
    EXPECT_GT(compared, 5);
}

}  // namespace
}  // namespace lodmatch
