/*
 * Tests exportLinks, which reads lines of source row, target row and score and writes them as
 * links between IRIs. The first test exports one result file as N-Triples, TSV and alignment RDF,
 * and reads the first and last back through convertLabels to see that the links survive. It also
 * checks that bad input leaves no output, while the second test looks at how scores become
 * alignment measures.
 */
#include "builder/link_export.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "builder/label_conversion.h"
#include "tests/builder/two_small_repositories.h"

namespace lodmatch {
namespace {

using LinkExportTest = testing::TwoSmallRepositories;

TEST_F(LinkExportTest, ResultLinksRoundTripThroughNTriples) {
    // The higher row comes first, so an export that sorted by row would fail the text checks
    // below.
    testing::writeText(directory.file("run.result"), "1\t1\t0.875\n0\t0\t1\n");
    EXPECT_EQ(exportLinks(source, target, directory.file("run.result"), directory.file("links.nt"),
                          LinkFormat::ntriples),
              2);
    EXPECT_EQ(testing::readText(directory.file("links.nt")),
              "<http://a.org/Two> <http://www.w3.org/2002/07/owl#sameAs> <http://b.org/2> .\n"
              "<http://a.org/One> <http://www.w3.org/2002/07/owl#sameAs> <http://b.org/1> .\n");
    const LabelConversion back =
        convertLabels(source, target, directory.file("links.nt"), directory.file("labels"), {});
    EXPECT_EQ(back.mapped, 2);
    EXPECT_EQ(testing::readText(directory.file("labels")), "1\t1\n0\t0\n");

    exportLinks(source, target, directory.file("run.result"), directory.file("links.tsv"),
                LinkFormat::tsv);
    // The score is carried through as text: 1 stays 1 and is not padded with decimals.
    EXPECT_EQ(testing::readText(directory.file("links.tsv")),
              "http://a.org/Two\thttp://b.org/2\t0.875\nhttp://a.org/One\thttp://b.org/1\t1\n");
    exportLinks(source, target, directory.file("run.result"), directory.file("links.rdf"),
                LinkFormat::alignment);
    EXPECT_EQ(
        convertLabels(source, target, directory.file("links.rdf"), directory.file("labels"), {})
            .mapped,
        2);

    // Ids outside the repositories, and a damaged line (read as 0, 0 once), publish nothing.
    for (const char* bad : {"5\t0\t1\n", "1\t1\t0.5\nbroken line\n"}) {
        testing::writeText(directory.file("bad.result"), bad);
        EXPECT_THROW(exportLinks(source, target, directory.file("bad.result"),
                                 directory.file("x.nt"), LinkFormat::ntriples),
                     Failure);
        // In the second case a good line comes before the broken one, so not even the links read
        // up to the failure may appear under the output name.
        EXPECT_FALSE(fileExists(directory.file("x.nt")));
    }
}

// The Alignment format's measure is a confidence: raw scores above 1 are scaled into [0, 1]
// by the largest, scores within it are kept; the TSV form keeps the raw score.
TEST_F(LinkExportTest, AlignmentMeasuresLieInZeroToOne) {
    // In the first case 3.2 is the largest, so 1.6 becomes 1.6 / 3.2 = 0.5. In the second nothing
    // exceeds 1 and both scores stay. In the third 4 becomes 1, and -2, which would scale to -0.5,
    // is raised to 0.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"1\t1\t3.2\n0\t0\t1.6\n", {"1.000000", "0.500000"}},
        {"1\t1\t0.875\n0\t0\t0.25\n", {"0.875000", "0.250000"}},
        {"1\t1\t-2\n0\t0\t4\n", {"0.000000", "1.000000"}},
    };
    for (const auto& [result, measures] : cases) {
        testing::writeText(directory.file("run.result"), result);
        exportLinks(source, target, directory.file("run.result"), directory.file("links.rdf"),
                    LinkFormat::alignment);
        const std::string document = testing::readText(directory.file("links.rdf"));
        // Moves forward from one measure to the next, so the measures are checked in the order of
        // the result lines.
        std::size_t at = 0;
        for (const std::string& measure : measures) {
            at = document.find("#float\">", at);
            // Has to stop the test: adding 8 to npos would wrap round to 7 and compare text near
            // the start of the document.
            ASSERT_NE(at, std::string::npos);
            // Steps over the 8 characters of the search text to the first digit of the measure.
            at += 8;
            // Including the closing "</" in the comparison rules out further digits after the
            // expected ones.
            EXPECT_EQ(document.substr(at, measure.size() + 2), measure + "</") << result;
        }
    }
}

}  // namespace
}  // namespace lodmatch
