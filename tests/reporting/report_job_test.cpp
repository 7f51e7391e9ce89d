/*
 * Checks the HTML escaping function and then the whole report page. The fixture builds the people
 * repositories in a temporary directory; a test puts the run files it needs there, calls report()
 * and searches the returned page text for sections, figures and markup. The files must exist
 * before report() is given their paths.
 */
#include "reporting/report_job.h"

#include <gtest/gtest.h>

#include "evaluation/evaluate.h"
#include "filtering/result_file.h"
#include "html/html_text.h"
#include "tests/support/capture_output.h"
#include "tests/support/people_repositories.h"
#include "tests/support/temporary_directory.h"
#include "unsupervised/auto_job.h"

namespace lodmatch {
namespace {

TEST(HtmlText, EscapesEveryMarkupCharacter) {
    // Both kinds of quotes are escaped, the single one as a number, so a value also stays text
    // inside an attribute. The last pair shows that characters beyond ASCII pass through
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text", "plain text"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
        {"Café ∑", "Café ∑"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(escapeHtml(text), escaped) << text;
}

struct ReportTest : ::testing::Test {
    // Must stay the first member: members are initialised in order of declaration, and both the
    // repositories and the stem are placed in this directory.
    testing::TemporaryDirectory directory;
    SystemParameters parameters = testing::buildPeopleRepositories(directory);
    std::string stem = directory.file("people");

    std::string report(const OptionMap& options) {
        // Changes a copy, so the paths of one call do not linger in the fixture's parameters for
        // the next.
        SystemParameters run = parameters;
        // An option that is not given sets its path to empty, whatever the fixture's parameters
        // held.
        run.align = options.contains("align") ? options.at("align") : "";
        run.block = options.contains("block") ? options.at("block") : "";
        run.score = options.contains("score") ? options.at("score") : "";
        // Has to agree with the file read back below: the name "page" gives page.html.
        run.name = "page";
        testing::capturedOutput([&] { runReport(options, run); });
        return testing::readText(directory.file("page.html"));
    }
};

TEST_F(ReportTest, ShowsWhatTheFilesHoldWithCollectsFigures) {
    // The run comes first because the report is given the .align, .block, .score, .result and
    // .model files under the people stem.
    testing::capturedOutput([&] { runAuto({}, parameters); });
    const std::string labels = testing::writePeopleLabels(directory, parameters);
    const std::string page = report({{"align", stem + ".align"},
                                     {"block", stem + ".block"},
                                     {"score", stem + ".score"},
                                     {"result", stem + ".result"},
                                     {"label", labels},
                                     {"model", stem + ".model"}});
    for (const char* section :
         {"run", "alignment", "blocking", "scores", "quality", "model", "samples"}) {
        // Searching for the whole opening tag keeps a word such as "model" in running text from
        // counting as a section.
        EXPECT_NE(page.find("<section id=\"" + std::string(section) + "\">"), std::string::npos)
            << section;
    }
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // Histograms of candidates and scores, and the curves against the threshold.
    std::size_t plots = 0;
    // Each search starts one character after the last hit, so no tag is counted twice. Closing
    // tags do not match, because a slash follows their bracket.
    for (std::size_t at = page.find("<svg"); at != std::string::npos;
         at = page.find("<svg", at + 1))
        ++plots;
    EXPECT_EQ(plots, 3u);
    EXPECT_NE(page.find("class=\"marker\""), std::string::npos);  // the model's threshold
    // Samples explain themselves: each comparison's value, as the run compared the pair.
    EXPECT_NE(page.find("<td class=\"comparisons\">name name / name: "), std::string::npos);

    // The expected figures are computed from the same two files the page was given, so no number
    // is fixed here.
    const Evaluation figures =
        evaluatePairs(readResultFile(stem + ".result"), readLabelFile(labels));
    char expected[160];
    // The row is matched as one string, so the order and the three decimals count. With 10 labels,
    // 8 selected and 6 correct it reads 10, 8, 6, then 2 wrong and 4 missed, then 0.750, 0.600 and
    // 0.667.
    std::snprintf(expected, sizeof(expected),
                  "<td>%lld</td><td>%lld</td><td>%lld</td><td>%lld</td><td>%lld</td><td>%.3f</"
                  "td><td>%.3f</td><td>%.3f</td>",
                  static_cast<long long>(figures.labelCount),
                  static_cast<long long>(figures.selectedCount),
                  static_cast<long long>(figures.correctCount),
                  static_cast<long long>(figures.selectedCount - figures.correctCount),
                  static_cast<long long>(figures.labelCount - figures.correctCount),
                  figures.precision, figures.recall, figures.fMeasure);
    EXPECT_NE(page.find(expected), std::string::npos) << expected;
}

TEST_F(ReportTest, OnlyTheGivenFilesAndValuesNeverBecomeMarkup) {
    const std::string page = report({});
    EXPECT_NE(page.find("<section id=\"run\">"), std::string::npos);
    EXPECT_EQ(page.find("<section id=\"scores\">"), std::string::npos);

    // A value holding markup, in a link's sample, is shown as text.
    testing::writeText(directory.file("hostile_a.csv"),
                       "id,name\nx1,\"<script>alert('a')</script> <b>bold</b>\"\nx2,plain\n");
    testing::writeText(directory.file("hostile_b.csv"),
                       "id,name\ny1,\"<script>alert('a')</script> <b>bold</b>\"\ny2,plain\n");
    for (const char* table : {"hostile_a", "hostile_b"}) {
        BuildOptions options;
        options.inputs = {directory.file(std::string(table) + ".csv")};
        options.output = directory.file(table);
        options.table.id = "id";
        testing::capturedOutput([&] { buildRepository(options); });
    }
    // report() copies these parameters, so both sides must be switched to the new repositories
    // before it is called.
    parameters.src = directory.file("hostile_a");
    parameters.trg = directory.file("hostile_b");
    // The link joins subject 0 of both sides, the rows x1 and y1 that hold the markup.
    testing::writeText(directory.file("hostile.result"), "0\t0\t1\n");
    const std::string hostile = report({{"result", directory.file("hostile.result")}});
    EXPECT_EQ(hostile.find("<script"), std::string::npos);
    EXPECT_EQ(hostile.find("<b>bold"), std::string::npos);
    // Without this check the two above would also pass on a page that leaves the sample out.
    EXPECT_NE(hostile.find("&lt;script&gt;alert(&#39;a&#39;)&lt;/script&gt;"), std::string::npos);
}

}  // namespace
}  // namespace lodmatch
