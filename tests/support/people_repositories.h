// Two small people tables built into repositories, for the matching jobs' tests.
#pragma once

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/system_parameters.h"
#include "builder/repository_builder.h"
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

}  // namespace lodmatch::testing
