/*
 * Runs the lodmatch-repo command line: the word after the program name picks a command, the
 * remaining words become a map of options, and the command's run function turns that map into the
 * settings its worker takes. The map is checked against the keys the command knows before any work
 * starts, and the small option readers check each value as it is fetched. Reports on builds,
 * labels and links go to standard error, which leaves standard output to the info listing, the
 * HTML page and the help text. Errors are thrown as Failure from any depth and become a message
 * and an exit code in runRepoTool alone.
 */
#include "builder/repo_commands.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "base/command_line.h"
#include "base/failure.h"
#include "base/memory_size.h"
#include "base/output_file.h"
#include "builder/label_conversion.h"
#include "builder/link_export.h"
#include "builder/repository_builder.h"
#include "builder/repository_page.h"
#include "repository/data_source.h"

namespace lodmatch {
namespace {

using Options = std::map<std::string, std::string>;

// key=value words after the command; a word without '=' is kept under the key "" (the info
// command's directory). Unknown keys are usage errors.
Options parseOptions(int argc, const char* const* argv, const std::set<std::string>& known) {
    // Words 0 and 1 are the program and the command, so options start at 2. The word is split at
    // its first '=', so a value may contain more of them: "in=a=b.nt" gives the key "in" and the
    // value "a=b.nt".
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos) {
            if (options.contains("")) failUsage("", word, "unexpected word");
            options[""] = word;
            continue;
        }
        std::string key = word.substr(0, equals);
        // Keys are matched without regard to case, values are kept as typed. The cast to unsigned
        // char is needed because std::tolower is undefined for negative char values, which bytes
        // above 127 can be.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A word such as "=x" has an empty key and is refused here, as no command lists "" among
        // its keys; the entry under "" therefore comes from a bare word only.
        if (!known.contains(key)) failUsage("option", key, "not known to this command");
        if (options.contains(key)) {
            failUsage("option", key, "given twice (name several values once, separated by commas)");
        }
        options[key] = word.substr(equals + 1);
    }
    return options;
}

// Treats "in=" like a missing option. The reference points into `options`, so it stays valid only
// as long as that map lives and is not changed.
const std::string& required(const Options& options, const std::string& key) {
    auto found = options.find(key);
    if (found == options.end() || found->second.empty()) failUsage("option", key, "is required");
    return found->second;
}

// `fallback` stands in for an absent key only; a key that is present must hold a valid number.
int32_t integerOption(const Options& options, const std::string& key, int32_t fallback) {
    auto found = options.find(key);
    if (found == options.end()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(found->second.c_str(), &end, 10);
    // An empty text has to be tested apart, because strtol stops at its terminator and *end alone
    // would accept it as 0. Trailing characters ("3x") leave *end on the 'x'. A number too large
    // for long is clamped by strtol to the largest long, so the limit of 1000 refuses it too.
    if (found->second.empty() || *end != '\0' || value < 0 || value > 1000) {
        failUsage(key, found->second, "must be a whole number from 0 to 1000");
    }
    return static_cast<int32_t>(value);
}

// A yes/no option: 1 or true, 0 or false; absent is no.
bool readFlag(const Options& options, const std::string& key) {
    // Values are compared exactly, so "TRUE" is a usage error although the key may be written in
    // any case. An empty value is an error as well, not a no.
    auto found = options.find(key);
    if (found == options.end() || found->second == "0" || found->second == "false") return false;
    if (found->second == "1" || found->second == "true") return true;
    failUsage(key, found->second, "must be 1 or 0");
}

// An absent option gives an empty list, which for "class" means that subjects are not filtered by
// type.
std::vector<std::string> listOption(const Options& options, const std::string& key) {
    auto found = options.find(key);
    return found == options.end() ? std::vector<std::string>{} : splitTokens(found->second, ",");
}

// A one-character option: the character itself, "tab" (or \t) for a tab, and, where `noneAllowed`,
// "none" for no character (-1). Absent: `fallback`.
int characterOption(const Options& options, const std::string& key, int fallback,
                    bool noneAllowed) {
    auto found = options.find(key);
    if (found == options.end()) return fallback;
    const std::string& value = found->second;
    // Accepts the word tab and the two typed characters backslash and t, as a real tab is awkward
    // to pass through a shell.
    if (value == "tab" || value == "\\t") return '\t';
    if (noneAllowed && value == "none") return -1;
    if (value.size() != 1 || value[0] == '\n' || value[0] == '\r') {
        failUsage(
            key, value,
            noneAllowed ? "must be one character, tab or none" : "must be one character or tab");
    }
    // Going through unsigned char keeps the result in 0 to 255. Without it, a byte of 255 could
    // become -1 where char is signed and be taken for "none" or "not given".
    return static_cast<unsigned char>(value[0]);
}

// Builds the table settings and checks that the three special characters can be told apart, since
// a character with two roles would make a row ambiguous.
TableOptions tableOptions(const Options& options) {
    TableOptions table;
    if (auto found = options.find("id"); found != options.end()) table.id = found->second;
    if (auto found = options.find("base"); found != options.end()) table.base = found->second;
    if (auto found = options.find("multi"); found != options.end()) table.multi = found->second;
    // -1 records that no separator was named, so that readInputs can still choose one from
    // format=.
    table.separator = characterOption(options, "sep", -1, false);
    table.quote = characterOption(options, "quote", '"', true);
    table.escape = characterOption(options, "escape", -1, true);
    // For the comparison an unnamed separator counts as a comma, so quote=, fails even without
    // sep=. The escape tests are guarded by >= 0 because quote=none and escape=none are both -1
    // and may be used together. With the default quote, escape=" is refused.
    const int separator = table.separator >= 0 ? table.separator : ',';
    if (table.quote == separator || (table.escape >= 0 && table.escape == separator) ||
        (table.escape >= 0 && table.escape == table.quote)) {
        failUsage("escape", "", "quote, escape and separator must be different characters");
    }
    return table;
}

// Translates the options into BuildOptions, takes the output's lock, builds, and reports. All
// option values are read before the lock, so a usage error touches nothing on disk.
int runBuild(const Options& options) {
    BuildOptions build;
    build.inputs = splitTokens(required(options, "in"), ",");
    build.output = required(options, "out");
    for (std::string name : listOption(options, "class")) {
        // Class IRIs may be given in the angle brackets of N-Triples; the brackets are removed
        // before the name is stored. The size test keeps a lone '<' from being cut.
        if (name.size() >= 2 && name.front() == '<' && name.back() == '>') {
            name = name.substr(1, name.size() - 2);
        }
        build.classes.push_back(name);
    }
    build.expand = integerOption(options, "expand", 1);
    if (options.contains("prefixes")) {
        // The default list 1, 2, 3 is emptied first, so the given lengths replace it instead of
        // being added to it.
        build.prefixes.clear();
        for (const std::string& k : listOption(options, "prefixes")) {
            // Each list element is wrapped in a one-entry map to reuse integerOption's checks, so
            // "prefixes=1,x" reports "x" under the name prefixes.
            build.prefixes.push_back(integerOption({{"prefixes", k}}, "prefixes", 1));
        }
    }
    if (auto format = options.find("format"); format != options.end())
        build.format = format->second;
    build.table = tableOptions(options);
    if (auto found = options.find("memory"); found != options.end())
        build.memory = memoryOption(found->second);
    if (auto found = options.find("temp"); found != options.end()) build.temp = found->second;
    // Held in a named local so that the lock object lives until this function returns, which
    // covers the whole build and the move into place.
    const OutputLock lock = lockBuildOutput(build.output);
    const BuildSummary summary = buildRepository(build);
    std::cerr << "lodmatch-repo: built " << build.output << ": " << summary.items << " subjects, "
              << summary.predicates << " predicates, " << summary.triples << " triples, "
              << summary.tokens << " tokens" << std::endl;
    if (summary.bytesSpilled > 0) {
        // The shift by 20 divides by 1048576 and rounds down: 3145728 bytes print as 3 MiB, and
        // less than one MiB prints as 0.
        std::cerr << "lodmatch-repo: " << (summary.bytesSpilled >> 20)
                  << " MiB of arrays went to a temporary file to stay within memory="
                  << formatMemorySize(build.memory) << std::endl;
    }
    for (const std::string& remark : summary.remarks) {
        std::cerr << "lodmatch-repo: " << remark << std::endl;
    }
    return exitSuccess;
}

// Maps links to labels in a fixed order: convert, report, check, write. The counts and the first
// unmapped links are printed before the check, so they can be seen even when the check ends the
// command, and the output is written only after it.
int runLabels(const Options& options) {
    LabelOptions labelOptions;
    labelOptions.ignoreCase = readFlag(options, "ignorecase");
    labelOptions.force = readFlag(options, "force");
    if (auto found = options.find("srccol"); found != options.end())
        labelOptions.sourceColumn = found->second;
    if (auto found = options.find("trgcol"); found != options.end())
        labelOptions.targetColumn = found->second;
    if (auto found = options.find("srcbase"); found != options.end())
        labelOptions.sourceBase = found->second;
    if (auto found = options.find("trgbase"); found != options.end())
        labelOptions.targetBase = found->second;
    const std::string& input = required(options, "in");
    // Fetched before the mapping so that a missing out= fails before the repositories are read.
    const std::string& output = required(options, "out");
    const LabelConversion result =
        mapLabels(required(options, "src"), required(options, "trg"), input, labelOptions);
    std::cerr << "lodmatch-repo: " << result.read << " links read, " << result.mapped << " mapped, "
              << result.unmapped.size() << " not mapped";
    if (result.otherRelations > 0) {
        std::cerr << "; " << result.otherRelations
                  << " Alignment cells skipped (relation other than \"=\")";
    }
    std::cerr << std::endl;
    for (std::size_t i = 0; i < result.unmapped.size() && i < 5; ++i) {
        std::cerr << "  not found: " << result.unmapped[i] << std::endl;
    }
    checkLabelConversion(result, input, labelOptions);
    writeLabelFile(result, output);
    return exitSuccess;
}

// N-Triples is the preset format, so "nt" needs no branch of its own; the last test only has to
// refuse what is none of the four names.
int runLinks(const Options& options) {
    LinkFormat format = LinkFormat::ntriples;
    if (auto found = options.find("format"); found != options.end()) {
        if (found->second == "tsv") {
            format = LinkFormat::tsv;
        } else if (found->second == "alignment") {
            format = LinkFormat::alignment;
        } else if (found->second == "csv") {
            format = LinkFormat::csv;
        } else if (found->second != "nt") {
            failUsage("format", found->second, "must be nt, tsv, alignment or csv");
        }
    }
    const int64_t count = exportLinks(required(options, "src"), required(options, "trg"),
                                      required(options, "in"), required(options, "out"), format);
    std::cerr << "lodmatch-repo: " << count << " links written" << std::endl;
    return exitSuccess;
}

int runInfo(const Options& options) {
    std::string directory = options.contains("") ? options.at("") : "";
    // dir= takes precedence over the bare directory word when both are given.
    if (options.contains("dir")) directory = options.at("dir");
    if (directory.empty()) failUsage("", "info", "needs a repository directory");
    // With format=html the page is built and the function returns, so the tab-separated listing
    // below is the form used without format=.
    if (auto format = options.find("format"); format != options.end()) {
        if (format->second != "html") failUsage("format", format->second, "must be html");
        const std::string page = repositoryPage(directory);
        if (auto out = options.find("out"); out != options.end()) {
            OutputFile file(out->second);
            file.write(page.data(), page.size());
            file.commit();
        } else {
            std::cout << page << std::flush;
        }
        return exitSuccess;
    }
    const DataSource repository(directory);
    std::cout << "subjects\t" << repository.subjectCount << "\n"
              << "id\tkind\tcount\tcoverage\trank\tlength\tname\n";
    for (const PredicateProfile& p : repository.readPredicateProfiles()) {
        char figures[128];
        // Only the numeric columns go through the fixed buffer. The name is streamed separately
        // because its length has no bound.
        std::snprintf(figures, sizeof(figures), "%d\t%d\t%d\t%.3f\t%.3f\t%.1f\t", p.id, p.kind,
                      p.count, static_cast<double>(p.coverage), static_cast<double>(p.rank),
                      static_cast<double>(p.length));
        std::cout << figures << p.name << "\n";
    }
    std::cout << std::flush;
    return exitSuccess;
}

}  // namespace

// This text is kept by hand beside the key sets in runRepoTool, which decide what is accepted; a
// new option has to be added in both places.
std::string repoUsageText() {
    return "usage: lodmatch-repo <command> [key=value ...]\n"
           "\n"
           "commands:\n"
           "  build in=FILE[,FILE...] out=DIR [class=IRI[,IRI...]] [expand=1] [prefixes=1,2,3]\n"
           "        [format=nt|nq|ttl|trig|rdf|csv|tsv]  build a repository from RDF files\n"
           "        [memory=2G] [temp=DIR]          what it may hold; the rest spills to temp\n"
           "        tables (.csv, .tsv): [id=COLUMN] [base=IRI] [multi=SEP] [sep=,] [quote=\"]\n"
           "        [escape=none]                   each row a subject, each column a predicate\n"
           "  labels src=DIR trg=DIR in=FILE out=FILE [ignorecase=1] [force=1]\n"
           "        [srccol= trgcol= srcbase= trgbase=]\n"
           "        ground-truth links (a table of ids, TSV of IRIs, owl:sameAs or Alignment\n"
           "        format) to a label file\n"
           "  links src=DIR trg=DIR in=RESULT out=FILE [format=nt|tsv|alignment|csv]\n"
           "        a result file of lodmatch to links between IRIs\n"
           "  info DIR                            subjects and predicate profiles of a "
           "repository\n"
           "  info DIR format=html [out=FILE]     the same as an HTML page, with value-length\n"
           "                                      histograms (standard output without out=)\n";
}

// Each command passes its own set of keys to parseOptions, so an option of one command is a usage
// error in another.
int runRepoTool(int argc, const char* const* argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "build") {
            return runBuild(
                parseOptions(argc, argv,
                             {"in", "out", "class", "expand", "prefixes", "format", "id", "base",
                              "multi", "sep", "quote", "escape", "memory", "temp"}));
        }
        if (command == "labels") {
            return runLabels(parseOptions(argc, argv,
                                          {"src", "trg", "in", "out", "ignorecase", "force",
                                           "srccol", "trgcol", "srcbase", "trgbase"}));
        }
        if (command == "links") {
            return runLinks(parseOptions(argc, argv, {"src", "trg", "in", "out", "format"}));
        }
        if (command == "info") return runInfo(parseOptions(argc, argv, {"dir", "format", "out"}));
        if (command == "help" || command == "--help" || command == "-h") {
            std::cout << repoUsageText();
            return exitSuccess;
        }
        // With no command at all, only the usage text is printed. Both cases end with the usage
        // error code, while an explicit request for help prints to standard output and succeeds.
        if (!command.empty()) std::cerr << "lodmatch-repo: command: " << command << ": unknown\n";
        std::cerr << repoUsageText();
        return exitUsageError;
    } catch (const Failure& failure) {
        // Pushes out any listing already begun, so that it appears ahead of the error message when
        // both streams go to one place.
        std::cout.flush();
        std::cerr << "lodmatch-repo: " << failure.what() << std::endl;
        return failure.exitCode();
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception and handlers are tried in order, so this one
        // must stay before the general one to keep its own message.
        std::cerr << "lodmatch-repo: out of memory" << std::endl;
        return exitDataError;
    } catch (const std::exception& error) {
        std::cerr << "lodmatch-repo: " << error.what() << ": internal error" << std::endl;
        return exitDataError;
    }
}

}  // namespace lodmatch
