#include "builder/repository_builder.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "builder/item_values.h"
#include "builder/rdf_graph.h"
#include "builder/repository_layout.h"
#include "base/binary_io.h"
#include "base/failure.h"
#include "base/progress.h"

namespace lodmatch {
namespace {

RdfGraph readInputs(const BuildOptions& options) {
    int64_t totalBytes = 0;
    for (const std::string& input : options.inputs) {
        const int64_t size = fileSize(input);
        if (size < 0) failData("", input, fileExists(input) ? "cannot read file" : "no such file");
        totalBytes += size;
    }
    RdfGraph graph;
    if (totalBytes > 0) progress(totalBytes);
    int64_t doneBefore = 0;
    int64_t reported = 0;
    // Reports only growth, and never past the total: a call after completion would start a
    // new progress line.
    auto report = [&](int64_t done) {
        done = std::min(done, totalBytes);
        if (done <= reported) return;
        progress(done - reported == 1 ? 1 : done);
        reported = done;
    };
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        const auto fileIndex = static_cast<int32_t>(i);
        readRdfFile(
            options.inputs[i], options.format,
            [&](const RdfTerm& s, const RdfTerm& p, const RdfTerm& o) {
                graph.add(s, p, o, fileIndex);
            },
            [&](int64_t bytes) { report(doneBefore + bytes); });
        doneBefore += fileSize(options.inputs[i]);
        report(doneBefore);
    }
    graph.finish();
    return graph;
}

// Moves the finished directory into place, replacing an earlier repository.
void publish(const std::string& temporary, const std::string& output) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string previous;
    if (fs::exists(output, error)) {
        if (!fs::exists(fs::path(output) / "info", error)) {
            fs::remove_all(temporary, error);
            failData("", output, "exists and is not a repository; choose another out=");
        }
        previous = output + ".old" + std::to_string(static_cast<long>(::getpid()));
        fs::rename(output, previous, error);
        if (error) failData("", output, "cannot replace: " + error.message());
    }
    fs::rename(temporary, output, error);
    if (error) failData("", output, "cannot move into place: " + error.message());
    if (!previous.empty()) fs::remove_all(previous, error);
}

}  // namespace

BuildSummary buildRepository(const BuildOptions& options) {
    const RdfGraph graph = readInputs(options);
    const ItemValues values = collectItemValues(graph, options.classes, options.expand);
    if (values.items.empty()) {
        failData("", options.inputs.empty() ? options.output : options.inputs.front(),
                 options.classes.empty() ? "no subject with values found"
                                         : "no subject of the given classes found");
    }
    std::string output = options.output;
    while (output.size() > 1 && output.back() == '/') output.pop_back();
    const std::string temporary = output + ".tmp" + std::to_string(static_cast<long>(::getpid()));
    std::error_code error;
    std::filesystem::remove_all(temporary, error);
    BuildSummary summary;
    try {
        summary = writeRepositoryFiles(graph, values, options.prefixes, temporary);
    } catch (...) {
        std::filesystem::remove_all(temporary, error);
        throw;
    }
    publish(temporary, output);
    return summary;
}

}  // namespace lodmatch
