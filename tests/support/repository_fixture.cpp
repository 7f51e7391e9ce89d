#include "tests/support/repository_fixture.h"

#include <cctype>

#include "driver/command_line.h"

namespace lodmatch::testing {

ValueRecord tokenisedValue(const std::string& text) {
    ValueRecord value{text, splitTokens(text, " ")};
    for (std::string& token : value.tokens) {
        for (char& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return value;
}

RepositoryContent sampleRepository() {
    RepositoryContent content;
    content.info = {3, 20, 30, 40, 100};
    content.subjects = {
        {0, "http://example.org/anna", 7,
         {{0, {tokenisedValue("Anna Smith")}},
          {1, {{"1970", {"1970"}}, {"abc", {"abc"}}, {"12.5", {}}}},
          {2, {{"Berlin", {"berlin"}}}}},
         {{"anna", 3}, {"smith", 6}}},
        {1, "http://example.org/bob", 2, {{2, {{"Paris", {"paris"}}}}}, {{"paris", 1}}},
        {2, "http://example.org/empty", 5, {}, {}},
    };
    content.documentFrequencies = {{"anna", 1}, {"berlin", 1}, {"smith", 1}, {"paris", 1}};
    content.profiles = {
        {"name", 0, 0, 3, 10.5f, 0, 0, 0.75f, 2.0f},
        {"year", 1, 0, 1, 4.0f, 0, 1, 0.5f, 1.0f},
        {"city", 2, 0, 2, 6.0f, 0, 3, 1.0f, 0.5f},
    };
    content.plainIndex.valueLists = {{"anna", "smith"}, {"1970", "abc", "12.5"}, {"Berlin", "Paris"}};
    content.plainIndex.postings = {
        {{"anna", {0}}, {"smith", {0}}},
        {},
        {{"berlin", {0}}, {"paris", {1}}},
    };
    content.prefixIndexes[1].valueLists = {{"ann", "smi"}, {}, {}};
    content.prefixIndexes[1].postings = {{{"ann", {0}}, {"smi", {0}}}, {}, {}};
    return content;
}

}  // namespace lodmatch::testing
