// Two small people tables built into repositories, for the matching jobs' tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "base/system_parameters.h"
#include "builder/repository_builder.h"
#include "filtering/result_file.h"
#include "repository/subject_names.h"
#include "tests/support/capture_output.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch::testing {

// Two tables of people: the target holds the first 50 of the 60 source people, rows shuffled,
// with a typo in every third name and some years missing; the last 10 source people have no
// partner.
inline SystemParameters buildPeopleRepositories(TemporaryDirectory& directory) {
    const std::vector<std::string> first = {"anna",  "boris", "clara", "dmitri", "elena",
                                            "felix", "greta", "hugo",  "irene",  "jonas"};
    const std::vector<std::string> last = {"smith", "novak",    "garcia", "muller",
                                           "rossi", "kowalski", "dubois"};
    const std::vector<std::string> cities = {"berlin", "paris",  "madrid", "rome",
                                             "vienna", "prague", "lisbon", "oslo"};
    std::ostringstream source, target;
    source << "id,name,city,born\n";
    target << "key,name,town,born\n";
    std::mt19937 generator(11);
    std::vector<int> order;
    for (int i = 0; i < 60; ++i) {
        const std::string name = first[i % 10] + " " + last[(i * 3 + i / 10) % 7];
        const std::string city = cities[(i * 5 + 1) % 8];
        const int born = 1940 + (i * 7) % 60;
        source << "s" << i << "," << name << "," << city << "," << born << "\n";
        if (i < 50) order.push_back(i);
    }
    std::shuffle(order.begin(), order.end(), generator);
    for (int i : order) {
        std::string name = first[i % 10] + " " + last[(i * 3 + i / 10) % 7];
        if (i % 3 == 0) std::swap(name[1], name[2]);
        const std::string born = i % 4 == 0 ? "" : std::to_string(1940 + (i * 7) % 60);
        target << "t" << i << ",\"" << name << "\"," << cities[(i * 5 + 1) % 8] << "," << born
               << "\n";
    }
    writeText(directory.file("people_a.csv"), source.str());
    writeText(directory.file("people_b.csv"), target.str());
    for (const auto& [table, id] : {std::pair{"people_a", "id"}, std::pair{"people_b", "key"}}) {
        BuildOptions options;
        options.inputs = {directory.file(std::string(table) + ".csv")};
        options.output = directory.file(table);
        options.table.id = id;
        capturedOutput([&] { buildRepository(options); });
    }
    SystemParameters parameters;
    parameters.src = directory.file("people_a");
    parameters.trg = directory.file("people_b");
    parameters.output = directory.path() + "/";
    parameters.name = "people";
    parameters.thread = 2;
    return parameters;
}

// Labels for the 50 source rows that have a partner (row s<i> is row t<i>), by subject id;
// returns the label file's path.
inline std::string writePeopleLabels(TemporaryDirectory& directory,
                                     const SystemParameters& parameters) {
    const std::vector<std::string> sources = readSubjectNames(parameters.src);
    const std::vector<std::string> targets = readSubjectNames(parameters.trg);
    auto row = [](const std::string& iri) { return iri.substr(iri.find_last_of(':') + 2); };
    std::map<std::string, std::size_t> targetOfRow;
    for (std::size_t t = 0; t < targets.size(); ++t) targetOfRow[row(targets[t])] = t;
    std::ostringstream out;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        auto found = targetOfRow.find(row(sources[s]));
        if (found != targetOfRow.end()) out << s << "\t" << found->second << "\n";
    }
    writeText(directory.file("people.labels"), out.str());
    return directory.file("people.labels");
}

// A result file's links against the truth: source row "s<i>" is target row "t<i>", and rows
// from 50 on have no partner.
struct PeopleLinkFigures {
    int correct = 0;
    int wrong = 0;
    int withoutPartner = 0;  // links of a source that has no partner
};

inline PeopleLinkFigures peopleLinkFigures(const SystemParameters& parameters,
                                           const std::string& resultPath) {
    const std::vector<std::string> sources = readSubjectNames(parameters.src);
    const std::vector<std::string> targets = readSubjectNames(parameters.trg);
    auto row = [](const std::string& iri) { return iri.substr(iri.find_last_of(':') + 2); };
    PeopleLinkFigures figures;
    for (const ScoredPair& link : readResultFile(resultPath)) {
        const std::string source = row(sources[static_cast<std::size_t>(pairSource(link.key))]);
        const std::string target = row(targets[static_cast<std::size_t>(pairTarget(link.key))]);
        figures.withoutPartner += std::stoi(source) >= 50 ? 1 : 0;
        (source == target ? figures.correct : figures.wrong) += 1;
    }
    return figures;
}

// What a matching job run on the people repositories must have done: written its files and
// linked nearly every source with a partner to it, and no source without one.
inline void expectPeopleLinked(const SystemParameters& parameters) {
    const std::string stem = parameters.output + parameters.name;
    for (const char* suffix : {".align", ".block", ".score", ".result", ".model"}) {
        EXPECT_TRUE(fileExists(stem + suffix)) << suffix;
    }
    const PeopleLinkFigures figures = peopleLinkFigures(parameters, stem + ".result");
    EXPECT_EQ(figures.withoutPartner, 0);
    EXPECT_GE(figures.correct, 45);
    EXPECT_LE(figures.wrong, 2);
}

}  // namespace lodmatch::testing
