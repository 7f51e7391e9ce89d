/*
 * Exercises convertLabels, which turns a file of gold links into a label file whose lines hold a
 * source row and a target row, both counted from 0. The fixture tests run it over two small
 * repositories with links in TSV and in the RDF alignment format, and check both the counts it
 * returns and the text it writes. The last test builds its own repositories from CSV tables and
 * also runs exportLinks, which goes the other way, from row numbers back to ids.
 */
#include "builder/label_conversion.h"

#include <gtest/gtest.h>

#include "base/binary_io.h"
#include "base/failure.h"
#include "builder/link_export.h"
#include "builder/repository_builder.h"
#include "tests/builder/two_small_repositories.h"
#include "tests/support/capture_output.h"
#include "tests/support/test_data.h"

namespace lodmatch {
namespace {

using LabelConversionTest = testing::TwoSmallRepositories;

// With force set, a conversion goes through even when few or no links map; otherwise convertLabels
// throws Failure.
LabelOptions forced() {
    LabelOptions options;
    options.force = true;
    return options;
}

LabelOptions ignoringCase() {
    LabelOptions options;
    options.ignoreCase = true;
    return options;
}

TEST_F(LabelConversionTest, TsvLinksMapEitherWayRound) {
    testing::writeText(directory.file("gold.tsv"),
                       "<http://a.org/One>\t<http://b.org/1>\n"
                       "http://b.org/2\thttp://a.org/Two\n"  // swapped columns still map
                       "http://a.org/Three\thttp://b.org/3\n");
    // Two of three links map, which is enough to pass without force; mostly_unknown.tsv below,
    // with one of three, is stopped.
    const LabelConversion result =
        convertLabels(source, target, directory.file("gold.tsv"), directory.file("labels"), {});
    EXPECT_EQ(result.read, 3);
    EXPECT_EQ(result.mapped, 2);
    EXPECT_EQ(result.unmapped, std::vector<std::string>{"http://a.org/Three"});
    // The source row comes first on both lines, though the second link was written target first.
    EXPECT_EQ(testing::readText(directory.file("labels")), "0\t0\n1\t1\n");
}

// Reference alignments declare the Alignment namespace with '#', without it, or under the
// align: prefix; all three read the same equivalence cells and skip the other relations.
TEST_F(LabelConversionTest, AlignmentCellsReadUnderEveryNamespaceForm) {
    for (const char* fixture : {"hash_namespace.rdf", "bare_namespace.rdf", "align_prefix.rdf"}) {
        const LabelConversion result = convertLabels(
            source, target, testing::testDataFile(std::string("alignment/") + fixture),
            directory.file("labels"), {});
        EXPECT_TRUE(result.alignment) << fixture;
        EXPECT_EQ(result.read, 2) << fixture;
        EXPECT_EQ(result.mapped, 2) << fixture;
        // The cell with another relation is counted here and left out of read, which stays at 2.
        EXPECT_EQ(result.otherRelations, 1) << fixture;
        EXPECT_EQ(testing::readText(directory.file("labels")), "0\t0\n1\t1\n") << fixture;
    }
}

// Conversions that would write an empty or mostly unmapped label file stop (exit 1) and write
// nothing, unless forced.
TEST_F(LabelConversionTest, FewMappedLinksStopUnlessForced) {
    const std::string alignmentHead =
        "<?xml version='1.0'?>\n"
        "<rdf:RDF xmlns='http://knowledgeweb.semanticweb.org/heterogeneity/alignment'\n"
        "         xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><Alignment>\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"only_subsumption.rdf",
         alignmentHead +
             "<map><Cell><entity1 rdf:resource='http://a.org/One'/>"
             "<entity2 rdf:resource='http://b.org/1'/><relation>&lt;</relation></Cell></map>"
             "</Alignment></rdf:RDF>\n"},
        {"no_cells.rdf", alignmentHead + "<xml>yes</xml></Alignment></rdf:RDF>\n"},
        {"case_differs.tsv", "http://a.org/one\thttp://b.org/1\n"},
        {"mostly_unknown.tsv",
         "http://a.org/One\thttp://b.org/1\nhttp://a.org/X\thttp://b.org/X\n"
         "http://a.org/Y\thttp://b.org/Y\n"},
        {"empty.tsv", ""},
    };
    for (const auto& [name, text] : cases) {
        testing::writeText(directory.file(name), text);
        // Each case has its own output name, so a file written by an earlier forced run cannot
        // upset the check that nothing was written.
        const std::string output = directory.file(name + ".labels");
        EXPECT_THROW(convertLabels(source, target, directory.file(name), output, {}), Failure)
            << name;
        EXPECT_FALSE(fileExists(output)) << name;
        convertLabels(source, target, directory.file(name), output, forced());
        EXPECT_TRUE(fileExists(output)) << name;
    }
    // The case-insensitive match maps what differs only in case.
    EXPECT_EQ(convertLabels(source, target, directory.file("case_differs.tsv"),
                            directory.file("labels"), ignoringCase())
                  .mapped,
              1);
}

// Gold tables name rows by the ids the tables gave them; they map through the same rule the
// build used, and links go back out as those ids.
TEST(TableLinks, GoldTablesAndLinkTablesSpeakInIds) {
    testing::TemporaryDirectory directory;
    // The quotes keep the comma inside one field. Rows count from 0 below the header, so conf/a is
    // row 0 and conf/b row 1.
    testing::writeText(directory.file("left.csv"),
                       "key,title\nconf/a,\"Alpha, Beta\"\nconf/b,Gamma\n");
    testing::writeText(directory.file("right.csv"), "id,name\n10,alpha beta\n11,gamma\n");
    // The id column is named differently in the two tables, so each build is told its own.
    for (const auto& [table, id] : {std::pair{"left", "key"}, std::pair{"right", "id"}}) {
        BuildOptions options;
        options.inputs = {directory.file(std::string(table) + ".csv")};
        options.output = directory.file(table);
        options.table.id = id;
        testing::capturedOutput([&] { buildRepository(options); });
    }
    const std::string left = directory.file("left");
    const std::string right = directory.file("right");
    testing::writeText(directory.file("gold.csv"), "idLeft,idRight\nconf/b,11\n\"conf/a\",10\n");
    EXPECT_EQ(
        convertLabels(left, right, directory.file("gold.csv"), directory.file("labels"), {}).mapped,
        2);
    // Label lines follow the gold file, not the row order: conf/b,11 gives 1 1 first, then
    // conf/a,10 gives 0 0.
    EXPECT_EQ(testing::readText(directory.file("labels")), "1\t1\n0\t0\n");
    // Named columns, in either order, and a TSV of ids.
    testing::writeText(directory.file("gold.tsv"), "other\tright\tleft\nx\t10\tconf/a\n");
    // The target column stands before the source column here, and an unrelated one comes first, so
    // the pair can only be found by name.
    LabelOptions columns;
    columns.sourceColumn = "left";
    columns.targetColumn = "right";
    EXPECT_EQ(
        convertLabels(left, right, directory.file("gold.tsv"), directory.file("labels"), columns)
            .mapped,
        1);
    EXPECT_EQ(testing::readText(directory.file("labels")), "0\t0\n");

    // Each result line is source row, target row and score; the export below swaps the rows for
    // ids and keeps the score as written.
    testing::writeText(directory.file("run.result"), "0\t0\t0.9\n1\t1\t0.5\n");
    exportLinks(left, right, directory.file("run.result"), directory.file("links.csv"),
                LinkFormat::csv);
    EXPECT_EQ(testing::readText(directory.file("links.csv")),
              "source,target,score\nconf/a,10,0.9\nconf/b,11,0.5\n");
}

}  // namespace
}  // namespace lodmatch
