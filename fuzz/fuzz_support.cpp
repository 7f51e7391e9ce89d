#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace lodmatch::fuzzing {

const std::string& scratchDirectory() {
    static const std::string directory = [] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/lodmatch-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return directory;
}

void writeBytes(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

RepositoryContent sampleRepository() {
    RepositoryContent content;
    content.info = {3, 20, 30, 40, 100};
    content.subjects = {
        {0,
         "http://example.org/anna",
         7,
         {{0, {{"Anna Smith", {"anna", "smith"}}}},
          {1, {{"1970", {"1970"}}, {"12.5", {}}}},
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
    content.plainIndex.valueLists = {{"anna", "smith"}, {"1970", "12.5"}, {"Berlin", "Paris"}};
    content.plainIndex.postings = {
        {{"anna", {0}}, {"smith", {0}}}, {}, {{"berlin", {0}}, {"paris", {1}}}};
    content.prefixIndexes[1].valueLists = {{"ann", "smi"}, {}, {}};
    content.prefixIndexes[1].postings = {{{"ann", {0}}, {"smi", {0}}}, {}, {}};
    return content;
}

}  // namespace lodmatch::fuzzing
