// Writes the seed corpus of every fuzz target with the project's own writers: each seed is the
// target's selector byte followed by a valid file.
// Usage: make_seed_corpus DIR   (writes DIR/repository, DIR/stage_files, DIR/rdf, DIR/table)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "alignment/alignment_file.h"
#include "base/binary_io.h"
#include "blocking/block_file.h"
#include "fuzz/fuzz_support.h"
#include "labels/data_split.h"
#include "matching/configuration.h"
#include "matching/configuration_file.h"
#include "matching/score_file.h"

namespace {

using namespace lodmatch;
namespace fs = std::filesystem;

// The selector goes in front because the fuzz targets take data[0] as their choice and treat only
// the bytes after it as the file. A seed of the same name is replaced.
void writeSeed(const fs::path& directory, const std::string& name, int selector,
               const ByteBuffer& file) {
    fs::create_directories(directory);
    ByteBuffer seed{static_cast<std::byte>(selector)};
    seed.insert(seed.end(), file.begin(), file.end());
    fuzzing::writeBytes((directory / name).string(), reinterpret_cast<const uint8_t*>(seed.data()),
                        seed.size());
}

ByteBuffer bytesOfText(const std::string& text) {
    ByteBuffer bytes;
    appendBytes(bytes, text.data(), text.size());
    return bytes;
}

// The result of the read is dereferenced without a test, so `path` must name a file that a writer
// has just produced.
ByteBuffer written(const std::string& path) {
    return *readWholeFile(path);
}

void repositorySeeds(const fs::path& corpus, const std::string& scratch) {
    const std::string repository = scratch + "/seed_repository";
    writeRepository(repository, testing::sampleRepository());
    // The order must match the start of repositoryFiles in repository_fuzz.cpp, since the position
    // becomes the selector: "idf" is 9 in both lists. The seeds are called file0, file1 and so on
    // because a name such as index/spo_i would point into a subfolder.
    const std::vector<std::string> files = {"info",        "spo", "index/spo_i", "po",
                                            "index/po_i",  "pos", "index/pos_i", "po.prefix1",
                                            "pos.prefix1", "idf", "p_ex"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        writeSeed(corpus / "repository", "file" + std::to_string(i), static_cast<int>(i),
                  written(repository + "/" + files[i]));
    }
}

// The selectors 0 to 7 are positions in the `readers` array of stage_files_fuzz.cpp, so a reader
// moved there needs its number changed here. The writers that need a file all share one scratch
// path, so each result must be read back before the next writer replaces it.
void stageFileSeeds(const fs::path& corpus, const std::string& scratch) {
    const fs::path out = corpus / "stage_files";
    const std::string path = scratch + "/seed_file";
    writeBlockFile(path,
                   std::vector<PairKey>{makePairKey(0, 0), makePairKey(1, 0), makePairKey(0, 2)});
    writeSeed(out, "block", 0, written(path));

    ByteBuffer plain;
    // The count precedes the records and has to be changed together with the list below.
    appendI64(plain, 3);
    for (const auto& [s, t, score] : {std::tuple{0, 0, 0.9f}, {1, 0, 0.4f}, {1, 2, 0.8f}}) {
        appendI32(plain, s);
        appendI32(plain, t);
        appendF32(plain, score);
    }
    writeSeed(out, "plain_scores", 1, plain);

    ByteBuffer detailed;
    appendI64(detailed, 2);
    appendDetailedRecord(detailed, {0, 0, 0.5f, {0.25f, 1.0f}});
    appendDetailedRecord(detailed, {1, 2, 0.75f, {0.0f, 0.5f}});
    writeSeed(out, "detailed_scores", 2, detailed);

    DataSplit split;
    split.training = {0, 3};
    split.validation = {1};
    split.test = {2};
    writeSeed(out, "split", 3, encodeSplitFile(split));

    writeAlignmentFile(path, {{{0, 0, 0, 0, 1.5f}, {1, 2, 1, 0, 0.5f}}, {{0, 4, 9}}});
    writeSeed(out, "alignment", 4, written(path));

    Configuration configuration = makeConfiguration({{0, 0, 9}, {1, 2, 1}});
    writeConfiguration(configuration, path);
    writeSeed(out, "configuration", 5, written(path));

    // One header line, then tab-separated id pairs; the result seed below has no header and
    // carries the third field without which readResultFile skips a line.
    writeSeed(out, "labels", 6, bytesOfText("source\ttarget\n0\t0\n1\t2\n"));
    writeSeed(out, "result", 7, bytesOfText("0\t0\t0.9\n1\t2\t0.8\n"));
}

// The selectors index `formats` in rdf_fuzz.cpp. The N-Triples seed holds a language tag, a
// datatype and a blank node, so each kind of term goes through both of the readings compared
// there.
void rdfSeeds(const fs::path& corpus) {
    const fs::path out = corpus / "rdf";
    const std::string triples =
        "<http://ex.org/a> <http://ex.org/name> \"Anna\"@en .\n"
        "<http://ex.org/a> <http://ex.org/born> "
        "\"1970\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
        "_:b1 <http://ex.org/city> <http://ex.org/berlin> .\n";
    writeSeed(out, "nt", 0, bytesOfText(triples));
    writeSeed(out, "nq", 1,
              bytesOfText("<http://ex.org/a> <http://ex.org/p> \"x\" <http://ex.org/g> .\n"));
    // Covers a prefix, a predicate list with ";", a nested blank node and a bare decimal number.
    writeSeed(out, "ttl", 2,
              bytesOfText("@prefix ex: <http://ex.org/> .\nex:a ex:name \"Anna\" ; "
                          "ex:knows [ ex:name \"Bob\" ] ; ex:n 3.5 .\n"));
    writeSeed(out, "trig", 3,
              bytesOfText("@prefix ex: <http://ex.org/> .\nex:g { ex:a ex:p \"x\" . }\n"));
    writeSeed(
        out, "rdf", 4,
        bytesOfText(
            "<?xml version=\"1.0\"?>\n<!DOCTYPE rdf:RDF [ <!ENTITY ex \"http://ex.org/\"> ]>\n"
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
            "xmlns:ex=\"&ex;\">\n"
            "<rdf:Description rdf:about=\"&ex;a\"><ex:name>Anna &amp; Bob</ex:name>"
            "<!-- note --><ex:q><![CDATA[ <b> ]]></ex:q></rdf:Description>\n</rdf:RDF>\n"));
}

// Here the selector is a set of option bits, decoded in table_fuzz.cpp. 16 | 32 keeps the comma
// and the double quote, takes "id" as the id column and splits values at ";". The file adds a byte
// order mark, CRLF, doubled quotes, a line break inside quotes and a repeated id.
void tableSeeds(const fs::path& corpus) {
    const fs::path out = corpus / "table";
    writeSeed(out, "quoted", 16 | 32,
              bytesOfText("\xEF\xBB\xBFid,name,authors\r\n1,\"a, \"\"b\"\"\",\"x; y\"\r\n"
                          "2,\"two\nlines\",\n1,dup,\n"));
    // 2 | 8 | 16 sets the apostrophe as quote, the backslash as escape and the id column; the last
    // row ends with its quote still open.
    writeSeed(out, "apostrophes", 2 | 8 | 16,
              bytesOfText("id,name\n534,'arnie morton\\'s'\n535,'open\n"));
    // 1 | 4 means tabs and no quoting, without an id column; the rows have two and four cells
    // under a header of three.
    writeSeed(out, "tabs", 1 | 4, bytesOfText("a\tb\tc\n1\t2\n3\t4\t5\t6\n"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpus DIR\n");
        return 2;
    }
    const std::string& scratch = fuzzing::scratchDirectory();
    repositorySeeds(argv[1], scratch);
    stageFileSeeds(argv[1], scratch);
    rdfSeeds(argv[1]);
    tableSeeds(argv[1]);
    // Only now may the folder go: the repository and stage file seeds are read back from it.
    fs::remove_all(scratch);
    return 0;
}
