/*
 * Builds repository contents in memory for tests: one written by hand, one assembled from
 * predicate specs and one generated from a seed. In all three, position i of the profiles, value
 * lists and posting lists belongs to the predicate with id i, so the three must grow together. The
 * builders share no state and write nothing to disk; the caller gets the content by value.
 */
#include "tests/support/repository_fixture.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "base/command_line.h"
#include "base/hash_map.h"

namespace lodmatch::testing {

ValueRecord tokenisedValue(const std::string& text) {
    ValueRecord value{text, splitTokens(text, " ")};
    for (std::string& token : value.tokens) {
        // std::tolower is undefined for negative values other than EOF, so a plain char above 0x7F
        // must pass through unsigned char first. `value.text` keeps its case.
        for (char& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return value;
}

RepositoryContent sampleRepository() {
    RepositoryContent content;
    content.info = {3, 20, 30, 40, 100};
    // Subject ids equal their positions. Subject 2 has neither predicates nor tokens and so covers
    // the empty record; "12.5" is a value without tokens.
    content.subjects = {
        {0,
         "http://example.org/anna",
         7,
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
    // These lists are not derived from the subjects, so a change above must be repeated here:
    // "Paris" belongs to subject 1, hence the posting "paris" -> {1}. Value lists keep the case of
    // plain text, postings do not.
    content.plainIndex.valueLists = {
        {"anna", "smith"}, {"1970", "abc", "12.5"}, {"Berlin", "Paris"}};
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

namespace lodmatch::testing {

RepositoryContent repositoryWithPredicates(int32_t subjectCount,
                                           const std::vector<PredicateSpec>& predicates) {
    RepositoryContent content;
    content.info = {subjectCount, 0, 0, 0, 10};
    std::vector<std::string> tokens;
    auto addToken = [&](const std::string& token) {
        if (std::find(tokens.begin(), tokens.end(), token) == tokens.end()) tokens.push_back(token);
    };
    for (std::size_t i = 0; i < predicates.size(); ++i) {
        const PredicateSpec& predicate = predicates[i];
        content.profiles.push_back({predicate.name, static_cast<int32_t>(i), 0, predicate.count,
                                    predicate.length, 0, predicate.kind, predicate.coverage,
                                    predicate.rank});
        content.plainIndex.valueLists.push_back(predicate.values);
        content.plainIndex.postings.push_back(predicate.postings);
        // Values of kind 0 are tokens themselves. For other kinds a word gets in through the
        // posting lists: value "Berlin" with posting "berlin" adds just "berlin".
        if (predicate.kind == 0) {
            for (const std::string& value : predicate.values) addToken(value);
        }
        for (const PostingList& posting : predicate.postings) addToken(posting.token);
    }
    // Copied after the loop, because an earlier copy would lack the predicates still to come.
    content.prefixIndexes[1] = content.plainIndex;
    for (const std::string& token : tokens) content.documentFrequencies.push_back({token, 1});
    return content;
}

}  // namespace lodmatch::testing

namespace lodmatch::testing {

RepositoryContent syntheticRepository(int32_t subjects, uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> word(0, 39);
    std::uniform_int_distribution<int> length(2, 4);
    RepositoryContent content;
    content.info = {subjects, 2, 0, 0, 50};
    HashMap<std::string, uint32_t> frequency;
    std::vector<std::string> order;
    HashMap<std::string, std::vector<int32_t>> postings;
    for (int32_t s = 0; s < subjects; ++s) {
        ValueRecord name;
        SubjectRecord subject{
            s, std::string("s").append(std::to_string(s)), static_cast<uint32_t>(s % 20), {}, {}};
        HashMap<std::string, uint32_t> counts;
        for (int i = length(generator); i > 0; --i) {
            const std::string token = std::string("w").append(std::to_string(word(generator)));
            name.tokens.push_back(token);
            name.text += (name.text.empty() ? "" : " ") + token;
            // True at a word's first use in this subject, so `frequency` counts subjects rather
            // than occurrences, and `postings` gets each subject id once, in ascending order.
            if (counts[token]++ == 0) {
                if (frequency[token]++ == 0) order.push_back(token);
                postings[token].push_back(s);
            }
        }
        // Erasing a count once it is used lists a repeated word once, at its first place: "w3 w7
        // w3" gives {w3, 2}, {w7, 1}.
        for (const std::string& token : name.tokens) {
            if (counts.contains(token)) {
                subject.tokens.push_back({token, counts[token]});
                counts.erase(token);
            }
        }
        const std::string year = std::to_string(1900 + s % 100);
        subject.predicates = {{0, {name}}, {1, {{year, {}}}}};
        content.subjects.push_back(std::move(subject));
    }
    content.profiles = {{"name", 0, 0, subjects, 12, 0, 0, 1, 1},
                        {"year", 1, 0, subjects, 4, 0, 1, 1, 0.5f}};
    std::vector<PostingList> lists;
    // Following `order` instead of iterating a hash map keeps the idf, the postings and the value
    // list in the same order of first appearance.
    for (const std::string& token : order) {
        content.documentFrequencies.push_back({token, frequency[token]});
        lists.push_back({token, postings[token]});
    }
    content.plainIndex.valueLists = {order, {}};
    content.plainIndex.postings = {lists, {}};
    content.prefixIndexes[1] = content.plainIndex;
    return content;
}

}  // namespace lodmatch::testing
