/*
 * Takes links through both directions of conversion: IRIs from a link file become row pairs in a
 * label file, and scored row pairs from a result file become links in several formats. Before each
 * test the fixture builds two repositories of two entities each, so the expected rows are 0 and 1
 * on either side. The second test feeds exported files back into convertLabels, which shows that
 * the two directions agree.
 */
#include "builder/link_conversion.h"

#include <gtest/gtest.h>

#include "builder/repository_builder.h"
#include "base/failure.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

struct LinkConversionTest : ::testing::Test {
    // Must stay the first member: source and target are initialised from it, and members are
    // initialised in the order of declaration.
    testing::TemporaryDirectory directory;
    std::string source = directory.file("s");
    std::string target = directory.file("t");

    void SetUp() override {
        testing::writeText(directory.file("s.nt"),
                           "<http://a.org/One> <http://a.org/name> \"one\" .\n"
                           "<http://a.org/Two> <http://a.org/name> \"two\" .\n");
        testing::writeText(directory.file("t.nt"),
                           "<http://b.org/1> <http://b.org/label> \"one\" .\n"
                           "<http://b.org/2> <http://b.org/label> \"two\" .\n");
        ::testing::internal::CaptureStdout();
        // Both builds run while standard output is captured, and the captured text is dropped,
        // which keeps it out of the test log.
        for (const auto& [input, output] : {std::pair{directory.file("s.nt"), source},
                                            std::pair{directory.file("t.nt"), target}}) {
            BuildOptions options;
            options.inputs = {input};
            options.output = output;
            buildRepository(options);
        }
        ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(LinkConversionTest, TsvAndAlignmentLinksMapToLabels) {
    // Covers IRIs in angle brackets, bare IRIs in swapped order, and a link whose source IRI is
    // not in the repository.
    testing::writeText(directory.file("gold.tsv"),
                       "<http://a.org/One>\t<http://b.org/1>\n"
                       "http://b.org/2\thttp://a.org/Two\n"  // swapped columns still map
                       "http://a.org/Three\thttp://b.org/3\n");
    LabelConversion result = convertLabels(source, target, directory.file("gold.tsv"),
                                           directory.file("labels"), false);
    EXPECT_EQ(result.read, 3);
    EXPECT_EQ(result.mapped, 2);
    EXPECT_EQ(result.unmapped, std::vector<std::string>{"http://a.org/Three"});
    EXPECT_EQ(testing::readText(directory.file("labels")), "0\t0\n1\t1\n");

    testing::writeText(directory.file("gold.rdf"), R"(<?xml version='1.0'?>
<rdf:RDF xmlns='http://knowledgeweb.semanticweb.org/heterogeneity/alignment#'
         xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
<Alignment><map><Cell>
  <entity1 rdf:resource='http://a.org/one'/><entity2 rdf:resource='http://b.org/1'/>
  <relation>=</relation></Cell></map></Alignment></rdf:RDF>
)");
    result = convertLabels(source, target, directory.file("gold.rdf"), directory.file("labels"), false);
    EXPECT_EQ(result.mapped, 0);  // case differs
    // With true as the last argument case is ignored, and the same cell maps to row 0 on both
    // sides.
    result = convertLabels(source, target, directory.file("gold.rdf"), directory.file("labels"), true);
    EXPECT_EQ(result.mapped, 1);
    // The file holds this run's single link; the lines of the earlier TSV run are gone.
    EXPECT_EQ(testing::readText(directory.file("labels")), "0\t0\n");
}

TEST_F(LinkConversionTest, ResultLinksRoundTripThroughNTriples) {
    // Row 1 is listed before row 0 so that the checks below also show that exports keep the order
    // of the result file.
    testing::writeText(directory.file("run.result"), "1\t1\t0.875\n0\t0\t1\n");
    EXPECT_EQ(exportLinks(source, target, directory.file("run.result"), directory.file("links.nt"),
                          LinkFormat::ntriples),
              2);
    EXPECT_EQ(testing::readText(directory.file("links.nt")),
              "<http://a.org/Two> <http://www.w3.org/2002/07/owl#sameAs> <http://b.org/2> .\n"
              "<http://a.org/One> <http://www.w3.org/2002/07/owl#sameAs> <http://b.org/1> .\n");
    // The exported owl:sameAs triples serve as a link file in their turn, and give back the row
    // pairs in the same order.
    const LabelConversion back = convertLabels(source, target, directory.file("links.nt"),
                                               directory.file("labels"), false);
    EXPECT_EQ(back.mapped, 2);
    EXPECT_EQ(testing::readText(directory.file("labels")), "1\t1\n0\t0\n");

    exportLinks(source, target, directory.file("run.result"), directory.file("links.tsv"),
                LinkFormat::tsv);
    EXPECT_EQ(testing::readText(directory.file("links.tsv")),
              "http://a.org/Two\thttp://b.org/2\t0.875\nhttp://a.org/One\thttp://b.org/1\t1\n");
    exportLinks(source, target, directory.file("run.result"), directory.file("links.rdf"),
                LinkFormat::alignment);
    EXPECT_EQ(convertLabels(source, target, directory.file("links.rdf"), directory.file("labels"),
                            false)
                  .mapped,
              2);

    // The source has rows 0 and 1, so row 5 names no entity and the export fails.
    testing::writeText(directory.file("bad.result"), "5\t0\t1\n");
    EXPECT_THROW(exportLinks(source, target, directory.file("bad.result"), directory.file("x.nt"),
                             LinkFormat::ntriples),
                 Failure);
}

}  // namespace
}  // namespace lodmatch
