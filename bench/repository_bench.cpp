// Loading subjects from a repository of 100,000 synthetic subjects (fixed seed), as scoring
// does:
//   GetEntrySequential   subjects 0, 1, 2, ... (no seeks): subjects per second
//   GetEntryRandom       subjects in random order (a seek per record)
//   BuildDictionary      token dictionary from two idf files of the repository
// The repository is written once to a temporary directory through the project's writers.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "repository/data_source.h"
#include "repository/repository_writer.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

constexpr int32_t subjectCount = 100000;
constexpr int32_t vocabulary = 200000;
constexpr uint32_t seed = 1902741074;

// Used for both the subjects' tokens and the document frequencies, so the two spell a given id
// alike.
std::string word(int32_t id) {
    std::string text = "w";
    return text.append(std::to_string(id));
}

// Each subject: a name of 2-4 words (kind 0), a year (kind 1), a city (kind 3), and the term
// frequencies of its words.
const std::string& repositoryDirectory() {
    // Written when first asked for and reused by later benchmarks of the process; each gets the
    // path from here, so the files exist before they are opened.
    static const std::string directory = [] {
        const std::string path =
            (std::filesystem::temp_directory_path() / "lodmatch-bench-repository").string();
        std::mt19937 generator(seed);
        std::uniform_int_distribution<int32_t> pickWord(0, vocabulary - 1);
        std::uniform_int_distribution<int32_t> pickLength(2, 4);
        RepositoryContent content;
        content.info = {subjectCount, 0, 0, 0, 1000};
        for (int32_t s = 0; s < subjectCount; ++s) {
            SubjectRecord subject{
                s, std::string("http://example.org/s").append(std::to_string(s)), 3, {}, {}};
            ValueRecord name;
            // The counter runs down and sets the frequencies: a length of 3 stores 4, 3 and 2 for
            // the successive words.
            for (int32_t i = pickLength(generator); i > 0; --i) {
                name.tokens.push_back(word(pickWord(generator)));
                name.text += name.tokens.back() + " ";
                subject.tokens.push_back({name.tokens.back(), 1 + static_cast<uint32_t>(i)});
            }
            // Years cycle through 1900 .. 2019 and cities through 500 names: subject 1234 gets
            // 1900 + 34 = 1934 and City 234.
            const std::string year = std::to_string(1900 + s % 120);
            // The ids 0, 1 and 2 are the ones openForScoring asks for, so the two lists must
            // change together.
            subject.predicates = {
                {0, {name}},
                {1, {{year, {year}}}},
                {2, {{std::string("City ").append(std::to_string(s % 500)), {}}}}};
            content.subjects.push_back(std::move(subject));
        }
        // Every vocabulary word gets an entry, drawn or not, with a made-up frequency from 1 to
        // 50: word 123 gets 1 + 23 = 24.
        for (int32_t w = 0; w < vocabulary; ++w) {
            content.documentFrequencies.push_back({word(w), 1 + static_cast<uint32_t>(w % 50)});
        }
        writeRepository(path, content);
        return path;
    }();
    return directory;
}

void openForScoring(DataSource& source) {
    source.openSubjects({{0, valueKindTokens}, {1, valueKindInteger}, {2, valueKindIri}});
}

// The dictionary is built before the loop and cleared after it, so neither is timed. Creating and
// opening a DataSource is timed, spread over 100,000 reads.
void GetEntrySequential(benchmark::State& state) {
    const std::string& directory = repositoryDirectory();
    buildTokenDictionary(directory, directory);
    for (auto _ : state) {
        DataSource source(directory);
        openForScoring(source);
        for (int32_t s = 0; s < subjectCount; ++s) benchmark::DoNotOptimize(source.getEntry(s));
    }
    clearTokenDictionary();
    state.SetItemsProcessed(state.iterations() * subjectCount);
}

void GetEntryRandom(benchmark::State& state) {
    const std::string& directory = repositoryDirectory();
    buildTokenDictionary(directory, directory);
    std::vector<int32_t> order(subjectCount);
    // Shuffling the identity gives a permutation: each subject is read once, as in the sequential
    // run, so only the order differs. The fixed seed repeats it.
    for (int32_t s = 0; s < subjectCount; ++s) order[s] = s;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    for (auto _ : state) {
        DataSource source(directory);
        openForScoring(source);
        for (int32_t s : order) benchmark::DoNotOptimize(source.getEntry(s));
    }
    clearTokenDictionary();
    state.SetItemsProcessed(state.iterations() * subjectCount);
}

// Clearing is part of the timed work and lets each build start without the previous one's entries.
void BuildDictionary(benchmark::State& state) {
    const std::string& directory = repositoryDirectory();
    for (auto _ : state) {
        buildTokenDictionary(directory, directory);
        clearTokenDictionary();
    }
    state.SetItemsProcessed(state.iterations() * vocabulary);
}

BENCHMARK(GetEntrySequential)->Unit(benchmark::kMillisecond);
BENCHMARK(GetEntryRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildDictionary)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lodmatch
