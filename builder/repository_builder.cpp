/*
 * Turns a list of input files into a finished repository directory. Every input, table or RDF, is
 * fed as triples into one RdfGraph; the values of the chosen subjects are collected from it,
 * written to a temporary directory and then renamed to the output name. An existing output is
 * replaced only if each entry in it bears a name the builder writes, which is tested before the
 * inputs are read and again just before the move. The caller takes the lock from lockBuildOutput
 * first and holds it through buildRepository, which does not lock by itself.
 */
#include "builder/repository_builder.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/input_file.h"
#include "base/spill_memory.h"
#include "base/temporary_files.h"
#include "builder/build_progress.h"
#include "builder/item_values.h"
#include "builder/rdf_graph.h"
#include "builder/repository_layout.h"
#include "repository/repository_format.h"

namespace lodmatch {
namespace {

// An explicit format decides for all inputs and overrides the extension: with format=nt even a
// .csv file goes to the RDF reader. The extension counts only when no format is given.
bool isTableInput(const std::string& path, const std::string& format) {
    if (format == "csv" || format == "tsv") return true;
    return format.empty() && isTablePath(path);
}

// Says what a table's reading skipped or repaired; empty when nothing.
std::string tableRemark(const std::string& path, const TableSummary& table) {
    // Parts are joined with "; " and the path is put in front only when there is something to say,
    // so an empty result tells the caller to add no remark.
    std::string text;
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    if (table.duplicateIds > 0) {
        add(std::to_string(table.duplicateIds) +
            " rows skipped: their id repeats an earlier row's (first at line " +
            std::to_string(table.firstDuplicateLine) + ")");
    }
    if (table.rowsWithoutId > 0) {
        add(std::to_string(table.rowsWithoutId) + " rows skipped: their id cell is empty");
    }
    if (table.latin1Cells > 0) {
        add(std::to_string(table.latin1Cells) + " cells were not UTF-8 and were read as Latin-1");
    }
    return text.empty() ? text : path + ": " + text;
}

// Reads the inputs in two passes: the first checks each file and adds up the sizes, so that
// progress has a total and a missing file is found before any parsing; the second parses them in
// order into one graph.
RdfGraph readInputs(const BuildOptions& options, std::vector<std::string>& remarks) {
    int64_t totalBytes = 0;
    for (const std::string& input : options.inputs) {
        requireInputFile(input);
        const int64_t size = fileSize(input);
        if (size < 0) failData("", input, systemReason("cannot read file"));
        totalBytes += size;
    }
    RdfGraph graph;
    BuildProgress progress(totalBytes);
    int64_t doneBefore = 0;
    int64_t triples = 0;
    auto report = [&](int64_t done) { progress.update(done, triples); };
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        const auto fileIndex = static_cast<int32_t>(i);
        // The position of the file in the input list goes along with each triple, so the graph can
        // tell which file it came from.
        const TripleHandler add = [&](const RdfTerm& s, const RdfTerm& p, const RdfTerm& o) {
            graph.add(s, p, o, fileIndex);
            ++triples;
        };
        // The readers count bytes from the start of their own file, so the sizes of the finished
        // files are added. With files of 100 and 50 bytes, the second one reports from 100 up to
        // 150.
        const auto progressBytes = [&](int64_t bytes) { report(doneBefore + bytes); };
        if (isTableInput(options.inputs[i], options.format)) {
            // A copy, because the separator may be filled in below. A separator the user named is
            // kept, so sep=; wins over format=tsv; with neither, -1 is passed on to readTableFile.
            TableOptions table = options.table;
            if (table.separator < 0 && options.format == "tsv") table.separator = '\t';
            if (table.separator < 0 && options.format == "csv") table.separator = ',';
            const std::string remark = tableRemark(
                options.inputs[i], readTableFile(options.inputs[i], table, add, progressBytes));
            if (!remark.empty()) remarks.push_back(remark);
        } else {
            readRdfFile(options.inputs[i], options.format, add, progressBytes);
        }
        doneBefore += fileSize(options.inputs[i]);
        report(doneBefore);
    }
    // Called once, after the last triple of the last file and before anyone reads the graph.
    graph.finish();
    return graph;
}

// True for the names of the files the builder writes, in the directory or in its index/.
bool isRepositoryFileName(const std::string& name, bool inIndex) {
    std::string base = name;
    if (inIndex) {
        // Index files carry the name of their data file plus "_i". The ending is cut off here, so
        // the same list of names serves both directories; a name of just "_i" is too short.
        if (base.size() < 3 || base.compare(base.size() - 2, 2, "_i") != 0) return false;
        base.resize(base.size() - 2);
    }
    for (std::string_view known : {subjectFileName, valueListFileName, postingFileName,
                                   postingIdFileName, tokenIdFileName}) {
        if (base == known) return true;
        const std::string prefixed = std::string(known) + ".prefix";
        // Accepts the known name followed by ".prefix" and digits, such as ".prefix12", but not
        // ".prefix1a". The length test is needed because find_first_not_of also returns npos when
        // no characters follow ".prefix".
        if (base.rfind(prefixed, 0) == 0 && base.size() > prefixed.size() &&
            base.find_first_not_of("0123456789", prefixed.size()) == std::string::npos) {
            return true;
        }
    }
    // The remaining names are valid only in the main directory, not in the index one.
    if (inIndex) return false;
    for (std::string_view known :
         {infoFileName, idfFileName, profileFileName, fallbackProfileFileName}) {
        if (base == known) return true;
    }
    return false;
}

// True when `directory` holds only what the builder writes: replacing it loses nothing else.
bool holdsOnlyRepositoryFiles(const std::filesystem::path& directory) {
    namespace fs = std::filesystem;
    std::error_code error;
    bool sawInfo = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        // is_directory and is_regular_file follow symbolic links, so links are tested for
        // separately and refused; a link could lead to data outside the repository.
        if (name == indexDirectoryName && entry.is_directory(error) && !entry.is_symlink(error)) {
            for (const fs::directory_entry& inner : fs::directory_iterator(entry.path(), error)) {
                if (!inner.is_regular_file(error) || inner.is_symlink(error) ||
                    !isRepositoryFileName(inner.path().filename().string(), true)) {
                    return false;
                }
            }
            continue;
        }
        if (!entry.is_regular_file(error) || entry.is_symlink(error) ||
            !isRepositoryFileName(name, false)) {
            return false;
        }
        sawInfo = sawInfo || name == infoFileName;
    }
    // The info file must be present, so an empty directory is not taken for a repository. A
    // directory that cannot be opened gives an empty loop with `error` set and is refused too.
    return !error && sawInfo;
}

// Moves the finished directory into place, replacing an earlier repository (and nothing else).
void publish(const std::string& temporary, const std::string& output) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string previous;
    // symlink_status looks at the entry itself: a dangling link counts as existing, and a link to
    // a directory is not a directory and is refused.
    if (fs::exists(fs::symlink_status(output, error))) {
        if (!fs::is_directory(fs::symlink_status(output, error)) ||
            !holdsOnlyRepositoryFiles(output)) {
            failData("", output,
                     "exists and is not a repository (it holds other files); choose another out=");
        }
        // The earlier repository is moved aside first, because a rename cannot replace a directory
        // that is not empty. The process id keeps the name apart from those of other running
        // processes, and ".old" is one of the endings lockBuildOutput clears.
        previous = output + ".old" + std::to_string(static_cast<long>(::getpid()));
        registerTemporary(previous);
        fs::rename(output, previous, error);
        if (error) failData("", output, "cannot replace: " + error.message());
    }
    fs::rename(temporary, output, error);
    if (error) {
        if (!previous.empty()) fs::rename(previous, output, error);
        failData("", output, "cannot move into place: " + error.message());
    }
    forgetTemporary(temporary);
    if (!previous.empty()) {
        // The new repository is already in place, so a failure to delete the old one is ignored
        // and does not fail the build.
        fs::remove_all(previous, error);
        forgetTemporary(previous);
    }
}

}  // namespace

namespace {

// Turns "out//" into "out" but keeps "/" itself, as the loop stops at one character. Names such as
// "<output>.lock" depend on this.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Refuses an unsuitable output before the inputs are read, which may take long. publish repeats
// the test because the directory can change in the meantime.
void checkBuildOutput(const std::string& output) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(withoutTrailingSlashes(output), error);
    if (!fs::exists(status)) return;
    if (!fs::is_directory(status) || !holdsOnlyRepositoryFiles(withoutTrailingSlashes(output))) {
        failData("", output,
                 "exists and is not a repository (it holds other files); choose another out=");
    }
}

// The folder that holds `output` ("." for a bare name).
std::filesystem::path parentFolder(const std::string& output) {
    // Slashes are stripped first because the parent of "data/out/" would otherwise be "data/out"
    // instead of "data".
    const std::filesystem::path path(withoutTrailingSlashes(output));
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

// The order matters: the parent folder must exist before the lock file can be created in it, and
// leftovers are removed only once the lock is held, so that a build still running for the same
// output does not lose its directories.
OutputLock lockBuildOutput(const std::string& output) {
    namespace fs = std::filesystem;
    const fs::path path(withoutTrailingSlashes(output));
    const fs::path parent = parentFolder(output);
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) failData("", parent.string(), "cannot create: " + error.message());
    OutputLock lock(path.string());
    const std::string name = path.filename().string();
    removeStaleTemporariesOf(parent.string(), {name + ".tmp", name + ".old"}, "lodmatch-repo");
    return lock;
}

namespace {

// The build proper, every array of it allocated inside the spill scope and freed before it ends.
BuildSummary buildInScope(const BuildOptions& options, const std::string& output) {
    std::vector<std::string> remarks;
    RdfGraph graph = readInputs(options, remarks);
    const ItemValues values = collectItemValues(graph, options.classes, options.expand);
    // The graph's lookup and outgoing links have served their purpose once the values are
    // collected. Dropping them here frees their memory before the writer allocates its own arrays.
    graph.dropLookup();
    graph.dropOutgoing();
    if (values.items.empty()) {
        failData("", options.inputs.empty() ? options.output : options.inputs.front(),
                 options.classes.empty() ? "no subject with values found"
                                         : "no subject of the given classes found");
    }
    const std::string temporary = createTemporaryDirectory(output);
    BuildSummary summary;
    try {
        summary = writeRepositoryFiles(graph, values, options.prefixes, temporary);
        // Has to follow the assignment above, which replaces the whole summary.
        summary.remarks = std::move(remarks);
        publish(temporary, output);
    } catch (...) {
        // Whatever failed, the half-written directory is deleted. The error code overload keeps a
        // failed deletion from throwing and hiding the original exception, which is passed on.
        std::error_code error;
        std::filesystem::remove_all(temporary, error);
        forgetTemporary(temporary);
        throw;
    }
    return summary;
}

}  // namespace

BuildSummary buildRepository(const BuildOptions& options) {
    checkBuildOutput(options.output);
    const std::string output = withoutTrailingSlashes(options.output);
    const std::string temp = options.temp.empty() ? parentFolder(output).string() : options.temp;
    const SpillScope spill(temp, options.memory);
    BuildSummary summary = buildInScope(options, output);
    // The counters belong to the spill scope, so they are read before it ends with this function.
    summary.bytesSpilled = spill.counters().bytesSpilled;
    return summary;
}

}  // namespace lodmatch
