#include "reporting/report_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <sstream>

#include "alignment/alignment_file.h"
#include "base/binary_io.h"
#include "base/failure.h"
#include "base/output_file.h"
#include "base/run_log.h"
#include "blocking/block_reader.h"
#include "evaluation/evaluate.h"
#include "filtering/result_file.h"
#include "html/html_text.h"
#include "html/svg_charts.h"
#include "labels/labels.h"
#include "matching/score_file.h"
#include "repository/data_source.h"
#include "repository/subject_names.h"
#include "repository/token_dictionary.h"
#include "unsupervised/candidate_comparisons.h"

namespace lodmatch {
namespace {

// Formats with a fixed number of decimals, 0.5 becoming "0.500" by default. snprintf cuts text
// that does not fit the buffer rather than overrunning it.
std::string figure(double value, int decimals = 3) {
    char text[40];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

std::string optionOrEmpty(const OptionMap& options, const char* key) {
    auto found = options.find(key);
    return found == options.end() ? "" : found->second;
}

// One side of the run: its repository, names of its subjects and predicates.
struct Side {
    // The profiles are read first because openSubjects takes the kind of each predicate. Token
    // predicates keep their kind and all others are opened as valueKindIri, whatever their profile
    // says. The same loop fills the names that predicate() looks up.
    explicit Side(const std::string& directory) : repository(directory), names(directory) {
        PredicateKindMap kinds;
        for (const PredicateProfile& profile : repository.readPredicateProfiles()) {
            predicates[profile.id] = profile.name;
            kinds[profile.id] = profile.kind == valueKindTokens ? valueKindTokens : valueKindIri;
        }
        repository.openSubjects(kinds);
    }
    // An id without a name is shown as its number, such as "#-1", so a file that does not match
    // the repository still gives a readable row. Not const, unlike predicate(), as names are read
    // from the file on demand.
    std::string subject(int32_t id) {
        return id >= 0 && id < names.count() ? names.name(id) : "#" + std::to_string(id);
    }
    std::size_t subjectCount() const { return static_cast<std::size_t>(names.count()); }
    std::string predicate(int32_t id) const {
        auto found = predicates.find(id);
        return found == predicates.end() ? "#" + std::to_string(id) : found->second;
    }
    // "predicate: value; value" lines of a subject, a few values each.
    std::vector<std::string> values(int32_t id) {
        // An id outside the repository gives no lines, so its cell in the report shows the
        // subject's label alone.
        std::vector<std::string> lines;
        if (id < 0 || id >= repository.subjectCount) return lines;
        const SPOEntry entry = repository.getEntry(id);
        std::vector<std::pair<std::string, std::string>> sorted;
        for (const auto& [p, texts] : entry.strings) {
            // Bounds the size of a cell: at most three values a predicate, each cut to its first
            // 200 bytes. Further values are dropped without a mark.
            std::string joined;
            for (std::size_t i = 0; i < texts.size() && i < 3; ++i)
                joined += (i ? "; " : "") + texts[i].substr(0, 200);
            sorted.emplace_back(predicate(p), joined);
        }
        // Sorting makes the order of lines independent of how entry.strings is walked. It goes by
        // the full predicate name, before the name is shortened below, so the shown names may not
        // look alphabetical.
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [name, text] : sorted) {
            // Keeps what follows the last '/', '#' or ':', so "a/b#name" is shown as "name"; a
            // name with none of these stays whole.
            const std::size_t cut = name.find_last_of("/#:");
            lines.push_back((cut == std::string::npos ? name : name.substr(cut + 1)) + ": " + text);
        }
        return lines;
    }

    DataSource repository;
    SubjectNameFile names;  // read as subjects are shown: a run may have millions
    HashMap<int32_t, std::string> predicates;
};

std::string runSection(const OptionMap& options, const SystemParameters& parameters,
                       const Side& source, const Side& target) {
    std::vector<std::vector<std::string>> rows = {
        {"source", parameters.src, std::to_string(source.subjectCount()) + " subjects"},
        {"target", parameters.trg, std::to_string(target.subjectCount()) + " subjects"}};
    // Only the files named in the options get a row, in this fixed order; a missing or empty
    // option is left out.
    for (const char* key : {"align", "block", "score", "result", "label", "model"}) {
        const std::string path = optionOrEmpty(options, key);
        if (!path.empty()) rows.push_back({key, path, ""});
    }
    return "<section id=\"run\"><h2>Run</h2>\n" + htmlTable({"input", "file", ""}, rows) +
           "</section>\n";
}

std::string alignmentSection(const std::string& path, const Side& source, const Side& target) {
    std::vector<std::vector<std::string>> rows;
    // The entries hold predicate ids, which only mean something within their own repository, so
    // each column is resolved through its own side.
    for (const AlignmentEntry& entry : readAlignmentEntries(path)) {
        rows.push_back({source.predicate(entry.source), target.predicate(entry.target),
                        std::to_string(entry.kind), figure(entry.score)});
    }
    return "<section id=\"alignment\"><h2>Alignment</h2>\n" +
           htmlTable({"source predicate", "target predicate", "kind", "score"}, rows) +
           "</section>\n";
}

std::string blockingSection(const std::string& path, const LabelSet* labels,
                            std::size_t sourceCount) {
    BlockReader reader(path);
    // One counter a source subject, starting at zero, so that subjects without any candidate are
    // counted too and land in the "0" bin.
    std::vector<int64_t> perSource(sourceCount, 0);
    int64_t found = 0;
    for (auto batch = reader.nextBatch(); !batch.empty(); batch = reader.nextBatch()) {
        for (const BlockPair& pair : batch) {
            // A source id outside the repository has no counter and is left out of the chart. Its
            // pair still counts in the total and, if labelled, in the recall.
            if (pair.source >= 0 && static_cast<std::size_t>(pair.source) < sourceCount)
                ++perSource[static_cast<std::size_t>(pair.source)];
            if (labels && labels->contains(makePairKey(pair.source, pair.target))) ++found;
        }
    }
    // Sources by their number of candidates, in bins.
    const std::vector<std::pair<int64_t, std::string>> bins = {
        {0, "0"},      {1, "1"},      {2, "2"},        {5, "3-5"},         {10, "6-10"},
        {20, "11-20"}, {50, "21-50"}, {100, "51-100"}, {INT64_MAX, ">100"}};
    Bars bars;
    bars.lowerName = "source subjects";
    for (const auto& [upTo, name] : bins) {
        bars.labels.push_back(name);
        bars.lower.push_back(0);
    }
    for (int64_t count : perSource) {
        // Takes the first bin whose upper limit is not below the count: 7 candidates pass the
        // limits 0, 1, 2 and 5 and stop at 10, the "6-10" bin. The INT64_MAX limit of the last bin
        // ends the search for every count.
        std::size_t bin = 0;
        while (count > bins[bin].first) ++bin;
        bars.lower[bin] += 1;
    }
    std::string out = "<section id=\"blocking\"><h2>Blocking</h2>\n<p>" +
                      std::to_string(reader.pairCount()) + " candidate pairs, " +
                      figure(sourceCount ? static_cast<double>(reader.pairCount()) /
                                               static_cast<double>(sourceCount)
                                         : 0.0,
                             1) +
                      " per source subject";
    if (labels) {
        out += "; block recall " +
               figure(labels->empty()
                          ? 0.0
                          : static_cast<double>(found) / static_cast<double>(labels->size())) +
               " (" + std::to_string(found) + " of " + std::to_string(labels->size()) +
               " labelled pairs)";
    }
    return out + ".</p>\n<p>Candidates per source subject:</p>\n" + barChart(bars) + "</section>\n";
}

std::string scoresSection(const std::string& path, const LabelSet* labels, float threshold) {
    // Two passes over the file, nothing kept per pair: the range first, then the counts.
    PlainScoreReader reader(path);
    float low = 0, high = 1;
    int64_t count = 0;
    reader.forEach([&](const ScoreEntry& entry) {
        low = std::min(low, entry.score);
        high = std::max(high, entry.score);
        ++count;
    });
    constexpr int binCount = 20;
    constexpr int steps = 50;  // of the curves: thresholds low + (high - low) k / steps
    Bars bars;
    bars.lowerName = labels ? "not labelled a match" : "pairs";
    bars.upperName = "labelled a match";
    const double width = (high - low) / binCount;
    for (int b = 0; b < binCount; ++b) {
        bars.labels.push_back(figure(low + width * b, 2));
        bars.lower.push_back(0);
        if (labels) bars.upper.push_back(0);
    }
    std::vector<double> thresholds;
    for (int step = 0; step <= steps; ++step)
        thresholds.push_back(low + (high - low) * step / static_cast<double>(steps));
    // reached[k]: pairs whose score reaches exactly the first k thresholds.
    std::vector<int64_t> reached(thresholds.size() + 1, 0);
    std::vector<int64_t> reachedMatches(thresholds.size() + 1, 0);
    reader.forEach([&](const ScoreEntry& entry) {
        const bool match = labels && labels->contains(makePairKey(entry.source, entry.target));
        const int bin = std::clamp(static_cast<int>((entry.score - low) / width), 0, binCount - 1);
        (match ? bars.upper : bars.lower)[static_cast<std::size_t>(bin)] += 1;
        if (!labels) return;  // the curves need labels
        const auto k =
            static_cast<std::size_t>(std::upper_bound(thresholds.begin(), thresholds.end(),
                                                      static_cast<double>(entry.score)) -
                                     thresholds.begin());
        ++reached[k];
        reachedMatches[k] += match ? 1 : 0;
    });
    if (threshold >= 0) {
        bars.marker = (threshold - low) / width;
        bars.markerName = "threshold " + figure(threshold, 2);
    }
    std::string out = "<section id=\"scores\"><h2>Scores</h2>\n<p>" + std::to_string(count) +
                      " scored pairs.</p>\n" + barChart(bars);
    if (labels && !labels->empty() && count > 0) {
        // Every pair scoring at least the threshold, against the labels (no cardinality rule):
        // the pairs reaching threshold k are those reaching more than k thresholds.
        std::vector<double> x, precision, recall, fmeasure;
        int64_t selected = 0, correct = 0;
        std::vector<Evaluation> figures(thresholds.size());
        for (std::size_t k = thresholds.size(); k-- > 0;) {
            selected += reached[k + 1];
            correct += reachedMatches[k + 1];
            figures[k] = evaluationOf(static_cast<int64_t>(labels->size()), selected, correct);
        }
        for (std::size_t k = 0; k < thresholds.size(); ++k) {
            x.push_back(static_cast<double>(k) / steps);
            precision.push_back(figures[k].precision);
            recall.push_back(figures[k].recall);
            fmeasure.push_back(figures[k].fMeasure);
        }
        out +=
            "<p>Precision, recall and F-measure of every pair scoring at least the threshold"
            " (from " +
            figure(low, 2) + " to " + figure(high, 2) + "):</p>\n" +
            lineChart(x,
                      {{"precision", "#4a7ab5", precision},
                       {"recall", "#d9534f", recall},
                       {"F-measure", "#2a2", fmeasure}},
                      "threshold");
    }
    return out + "</section>\n";
}

// False links and missed pairs are derived from the three counts: 100 labelled pairs and 90 links
// with 80 correct give 10 false links and 20 missed pairs.
std::string qualitySection(const std::vector<ScoredPair>& links, const LabelSet& labels) {
    const Evaluation e = evaluatePairs(links, labels);
    return "<section id=\"quality\"><h2>Quality</h2>\n" +
           htmlTable(
               {"labelled pairs", "links", "correct links", "false links", "missed pairs",
                "precision", "recall", "F-measure"},
               {{std::to_string(e.labelCount), std::to_string(e.selectedCount),
                 std::to_string(e.correctCount), std::to_string(e.selectedCount - e.correctCount),
                 std::to_string(e.labelCount - e.correctCount), figure(e.precision),
                 figure(e.recall), figure(e.fMeasure)}}) +
           "</section>\n";
}

// The comparison values of the sample pairs, as the run that wrote the model compared them:
// why a pair scored as it did.
struct Explanations {
    // Element c names element c of every vector in `values`. Empty when nothing was compared,
    // which makes pairTable leave out the comparisons column.
    std::vector<std::string> names;  // one per comparison
    HashMap<PairKey, std::vector<float>> values;
    std::string note;  // why there are none, when there are none
};

// Repositories above this size a side are not loaded again just to explain a few links.
constexpr std::size_t explainedSubjects = 300000;

std::string localName(const std::string& iri) {
    const std::size_t cut = iri.find_last_of("/#:");
    return cut == std::string::npos ? iri : iri.substr(cut + 1);
}

// Recognises the model by how its text begins. Any other text, an empty one included, returns
// neither values nor a note, so the report just lacks the column. A side that is too large returns
// a note instead.
Explanations explain(const SystemParameters& parameters, const std::string& model,
                     const std::vector<PairKey>& pairs, std::size_t largestSide) {
    Explanations out;
    const bool learned = model.rfind("# lodmatch learned model", 0) == 0;
    if (!learned && model.rfind("# lodmatch auto model", 0) != 0) return out;
    if (largestSide > explainedSubjects) {
        out.note = "Comparison values are shown for repositories of up to 300,000 subjects a side.";
        return out;
    }
    AutoSettings settings;
    // The settings have to follow the kind of model, otherwise the comparisons shown would not be
    // those the model was built on.
    settings.allTextMeasures = learned;
    StageClock clock;
    // The explanations are an extra: a Failure here becomes a note on the page instead of ending
    // the report.
    try {
        const CandidateComparisons compared =
            compareCandidates(parameters, settings, "", clock, &pairs);
        for (const PlannedComparison& comparison : compared.plan) {
            out.names.push_back(std::string(measureName(comparison.measure)) + " " +
                                localName(comparison.sourceName) + " / " +
                                localName(comparison.targetName));
        }
        const std::size_t width = compared.plan.size();
        for (std::size_t i = 0; i < compared.candidates.size(); ++i) {
            // The values lie in one flat array, a row of `width` values for each candidate. With 3
            // comparisons, candidate 2 owns elements 6 to 8.
            out.values[compared.candidates[i]] = std::vector<float>(
                compared.values.begin() + static_cast<std::ptrdiff_t>(i * width),
                compared.values.begin() + static_cast<std::ptrdiff_t>((i + 1) * width));
        }
    } catch (const Failure& failure) {
        out.note = std::string("No comparison values: ") + failure.what();
    }
    // Reached after a success and after a caught Failure alike. The early returns above skip it,
    // having compared nothing.
    clearTokenDictionary();
    return out;
}

// Pairs shown as two subjects side by side.
std::string pairTable(const std::string& title, const std::vector<ScoredPair>& pairs, Side& source,
                      Side& target, const Explanations& explanations) {
    // An empty group leaves out its heading as well as its table.
    if (pairs.empty()) return "";
    const bool explained = !explanations.names.empty();
    std::string out = "<h3>" + escapeHtml(title) +
                      "</h3>\n<table class=\"pairs\">\n"
                      "<tr><th>score</th><th>source</th><th>target</th>" +
                      std::string(explained ? "<th>comparisons</th>" : "") + "</tr>\n";
    for (const ScoredPair& pair : pairs) {
        const int32_t s = pairSource(pair.key);
        const int32_t t = pairTarget(pair.key);
        // Names and values come from the data sets, so each is escaped before it is joined to the
        // markup; the line breaks are added outside the escaping.
        auto cell = [](const std::string& name, const std::vector<std::string>& lines) {
            std::string text = "<td><b>" + escapeHtml(name) + "</b>";
            for (const std::string& line : lines) text += "<br>" + escapeHtml(line);
            return text + "</td>";
        };
        out += "<tr><td>" + figure(pair.score) + "</td>" +
               cell(source.subject(s), source.values(s)) +
               cell(target.subject(t), target.values(t));
        if (explained) {
            out += "<td class=\"comparisons\">";
            auto found = explanations.values.find(pair.key);
            // A pair without compared values keeps an empty cell, so that the row has as many
            // cells as the heading.
            if (found != explanations.values.end()) {
                for (std::size_t c = 0; c < found->second.size(); ++c) {
                    const float value = found->second[c];
                    // A negative value marks a comparison that could not be made and is shown as
                    // "missing", which keeps it apart from a true 0.000.
                    out += (c ? "<br>" : "") + escapeHtml(explanations.names[c]) + ": " +
                           (value < 0 ? std::string("missing") : figure(value));
                }
            }
            out += "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

std::string samplesSection(std::vector<ScoredPair> links, const LabelSet* labels, Side& source,
                           Side& target, const SystemParameters& parameters,
                           const std::string& model) {
    constexpr std::size_t shown = 5;
    const auto higher = [](const ScoredPair& a, const ScoredPair& b) {
        return a.score != b.score ? a.score > b.score : a.key < b.key;
    };
    if (labels || links.size() <= 3 * shown) {
        std::sort(links.begin(), links.end(), higher);  // the false links are taken in order
    } else {
        // Without labels only the top, middle and bottom slices are shown: each is put in
        // place from the bottom up, within what lies above the slice below, and sorted there;
        // the rest is left as it falls.
        const auto at = [&](std::size_t i) {
            return links.begin() + static_cast<std::ptrdiff_t>(i);
        };
        std::size_t end = links.size();
        for (const std::size_t from :
             {links.size() - shown, links.size() / 2 - shown / 2, std::size_t{0}}) {
            std::nth_element(links.begin(), at(from), at(end), higher);
            std::partial_sort(at(from), at(from + shown), at(end), higher);
            end = from;
        }
    }
    const auto slice = [&](std::size_t from) {
        from = std::min(from, links.size());
        return std::vector<ScoredPair>(
            links.begin() + static_cast<std::ptrdiff_t>(from),
            links.begin() + static_cast<std::ptrdiff_t>(std::min(from + shown, links.size())));
    };
    std::vector<std::pair<std::string, std::vector<ScoredPair>>> groups = {{"Top links", slice(0)}};
    if (links.size() > 2 * shown) {
        groups.push_back(
            {"Borderline links (around the median score)", slice(links.size() / 2 - shown / 2)});
        groups.push_back({"Lowest links", slice(links.size() - shown)});
    }
    if (labels) {
        std::vector<ScoredPair> falseLinks;
        HashSet<PairKey> linked;
        for (const ScoredPair& link : links) {
            linked.insert(link.key);
            if (!labels->contains(link.key) && falseLinks.size() < shown)
                falseLinks.push_back(link);
        }
        std::vector<PairKey> missed;
        for (PairKey key : *labels) {
            if (!linked.contains(key)) missed.push_back(key);
        }
        std::sort(missed.begin(), missed.end());
        std::vector<ScoredPair> missedPairs;
        for (std::size_t i = 0; i < missed.size() && i < shown; ++i)
            missedPairs.push_back({missed[i], 0});
        groups.push_back({"False links (not labelled)", falseLinks});
        groups.push_back({"Missed pairs (labelled, not linked)", missedPairs});
    }
    std::vector<PairKey> shownPairs;
    for (const auto& [title, pairs] : groups) {
        for (const ScoredPair& pair : pairs) shownPairs.push_back(pair.key);
    }
    const Explanations explanations = explain(
        parameters, model, shownPairs, std::max(source.subjectCount(), target.subjectCount()));
    std::string out = "<section id=\"samples\"><h2>Samples</h2>\n";
    if (!explanations.note.empty())
        out += "<p class=\"note\">" + escapeHtml(explanations.note) + "</p>\n";
    for (const auto& [title, pairs] : groups)
        out += pairTable(title, pairs, source, target, explanations);
    return out + "</section>\n";
}

// The threshold line of a model text, or -1.
float modelThreshold(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("threshold\t", 0) != 0) continue;
        float value = -1;
        // The prefix with its tab is 10 characters long. In "threshold", tab, "0.62", tab, the
        // next tab is at 14, so 4 characters are taken; without a second tab the field runs to the
        // end of the line.
        const std::string field = line.substr(10, line.find('\t', 10) - 10);
        // A field that is not a number does not end the search; a later threshold line may still
        // supply the value.
        if (parseNumberStrict(field, value)) return value;
    }
    return -1;
}

}  // namespace

void runReport(const OptionMap& options, SystemParameters parameters) {
    if (parameters.src.empty() || parameters.trg.empty())
        failUsage("option", "src and trg", "are required by job=report");
    Side source(parameters.src);
    Side target(parameters.trg);
    const std::string labelPath = optionOrEmpty(options, "label");
    const std::string resultPath = optionOrEmpty(options, "result");
    const std::string modelPath = optionOrEmpty(options, "model");
    LabelSet labels;
    if (!labelPath.empty()) labels = readLabelFile(labelPath);
    const LabelSet* labelled = labelPath.empty() ? nullptr : &labels;
    std::string model;
    if (!modelPath.empty()) {
        const ByteBuffer bytes = readRequiredFile(modelPath);
        model.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // The block and score files are read on threads of their own while the links are read:
    // each section reads only its own file.
    const std::size_t sources = source.subjectCount();
    std::future<std::string> blocking = std::async(std::launch::async, [&] {
        return parameters.block.empty() ? std::string()
                                        : blockingSection(parameters.block, labelled, sources);
    });
    std::future<std::string> scores = std::async(std::launch::async, [&] {
        return parameters.score.empty()
                   ? std::string()
                   : scoresSection(parameters.score, labelled, modelThreshold(model));
    });
    // A failure leaves through the futures, which wait for their threads as they go.
    std::vector<ScoredPair> links;
    if (!resultPath.empty()) links = readResultFile(resultPath);
    const std::string blockingText = blocking.get();
    const std::string scoresText = scores.get();

    std::string body = "<h1>lodmatch report: " + escapeHtml(parameters.name) + "</h1>\n";
    body += runSection(options, parameters, source, target);
    if (!parameters.align.empty()) body += alignmentSection(parameters.align, source, target);
    body += blockingText + scoresText;
    if (!resultPath.empty() && labelled) body += qualitySection(links, labels);
    if (!model.empty()) {
        body += "<section id=\"model\"><h2>Model</h2>\n<pre>" + escapeHtml(model) +
                "</pre>\n</section>\n";
    }
    if (!resultPath.empty())
        body += samplesSection(links, labelled, source, target, parameters, model);

    const std::string path = parameters.output + parameters.name + ".html";
    OutputFile page(path);
    page.stream() << htmlPage("lodmatch report: " + parameters.name, body);
    page.commit();
    writeConsoleAndLog("Report," + parameters.name + "," + path);
}

}  // namespace lodmatch
