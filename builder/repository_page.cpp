/*
 * Opens the repository, reads its predicate profiles, then walks the subjects one at a time to bin
 * the character lengths of their values. A profile's position in the profile list ties the steps
 * together: it picks the row of counts that a value is added to, and later the heading and chart
 * drawn from that row. The page body is assembled as one string once the counting is done.
 */
#include "builder/repository_page.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "builder/tokenizer.h"
#include "html/html_text.h"
#include "html/svg_charts.h"
#include "repository/data_source.h"

namespace lodmatch {
namespace {

std::string figure(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// Length bins of the histograms, in characters: up to each bound.
const std::vector<std::pair<std::size_t, std::string>> lengthBins = {
    {5, "1-5"},    {10, "6-10"},    {20, "11-20"},    {40, "21-40"},
    {80, "41-80"}, {160, "81-160"}, {320, "161-320"}, {SIZE_MAX, ">320"}};

}  // namespace

std::string repositoryPage(const std::string& directory) {
    DataSource repository(directory);
    const std::vector<PredicateProfile> profiles = repository.readPredicateProfiles();
    PredicateKindMap kinds;
    HashMap<int32_t, std::size_t> indexOf;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        // Kinds collapse to two for reading: token predicates stay tokens, and every other kind is
        // opened as IRI. The counting loop looks at nothing but the entry's strings.
        kinds[profiles[i].id] =
            profiles[i].kind == valueKindTokens ? valueKindTokens : valueKindIri;
        indexOf[profiles[i].id] = i;
    }
    // Every value's length, binned per predicate.
    std::vector<std::vector<double>> counts(profiles.size(),
                                            std::vector<double>(lengthBins.size(), 0));
    repository.openSubjects(kinds);
    for (int32_t s = 0; s < repository.subjectCount; ++s) {
        const SPOEntry entry = repository.getEntry(s);
        for (const auto& [predicate, texts] : entry.strings) {
            // Values of a predicate without a profile have no row in the counts, so they are left
            // out.
            auto found = indexOf.find(predicate);
            if (found == indexOf.end()) continue;
            for (const std::string& text : texts) {
                const std::size_t length = characterCount(text);
                // The last bound is SIZE_MAX, which no length exceeds, so the search ends inside
                // the table. A length of 12 passes 5 and 10, stops at 20 and lands in bin 2,
                // "11-20".
                std::size_t bin = 0;
                while (length > lengthBins[bin].first) ++bin;
                counts[found->second][bin] += 1;
            }
        }
    }

    std::vector<std::vector<std::string>> rows;
    for (const PredicateProfile& p : profiles) {
        rows.push_back({std::to_string(p.id), std::to_string(p.kind), std::to_string(p.count),
                        figure(p.coverage, "%.3f"), figure(p.rank, "%.3f"),
                        figure(p.length, "%.1f"), p.name});
    }
    std::string body =
        "<h1>lodmatch repository: " + escapeHtml(directory) + "</h1>\n<p>" +
        std::to_string(repository.subjectCount) + " subjects, " + std::to_string(profiles.size()) +
        " predicates.</p>\n" + "<section id=\"predicates\"><h2>Predicates</h2>\n" +
        htmlTable({"id", "kind", "count", "coverage", "rank", "mean length", "name"}, rows) +
        "</section>\n<section id=\"lengths\"><h2>Value lengths</h2>\n";
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        Bars bars;
        bars.lowerName = "values by length in characters";
        for (const auto& [bound, name] : lengthBins) bars.labels.push_back(name);
        // Row i was filled through indexOf, so it belongs to profile i, and its bins stand in the
        // same order as the labels.
        bars.lower = counts[i];
        body += "<h3>" + escapeHtml(profiles[i].name) + "</h3>\n" + barChart(bars);
    }
    body += "</section>\n";
    return htmlPage("lodmatch repository: " + directory, body);
}

}  // namespace lodmatch
