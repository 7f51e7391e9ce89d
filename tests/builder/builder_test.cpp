/*
 * Builds repositories from small RDF texts in a temporary directory and reads them back through
 * the project's own readers, so that what is written and what is read are held against each other.
 * The fixture writes a default Turtle file and points the options at it; a test changes the input
 * or the options, calls build() and examines the files, the HTML page or the Failure. Tests that
 * look up token ids first build the dictionary from the finished repository, because it is shared
 * by the whole process. Line batching and the progress display are tested on their own, without a
 * build.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "base/failure.h"
#include "base/output_lock.h"
#include "builder/build_progress.h"
#include "builder/ntriples_lines.h"
#include "builder/repository_builder.h"
#include "builder/repository_page.h"
#include "repository/data_source.h"
#include "repository/idf_file.h"
#include "repository/record_file.h"
#include "repository/repository_format.h"
#include "repository/subject_names.h"
#include "repository/token_dictionary.h"
#include "tests/support/capture_output.h"
#include "tests/support/posting_list.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// Two restaurants whose street sits on an address node and whose city name one node further.
const char* restaurants = R"(@prefix ex: <http://ex.org/> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
ex:r1 a ex:Restaurant ; ex:name "Café Patina" ; ex:stars 3 ; ex:price 12.5 ;
      ex:opened "2001-01-01"^^xsd:date ; ex:web <http://patina.example/> ; ex:address ex:a1 .
ex:a1 ex:street "545 Post St." ; ex:city ex:c1 .
ex:c1 ex:name "New York" ; ex:near ex:a1 .
ex:r2 a ex:Restaurant ; ex:name "Patina Bar" ; ex:stars 4 ; ex:price 8 ;
      ex:opened "1999-05-05"^^xsd:date ; ex:web <http://bar.example/> ; ex:address [ ex:street "1 Main St." ] .
ex:r3 ex:name "Not a restaurant" .
)";

struct BuilderTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    std::string input = directory.file("data.ttl");
    std::string output = directory.file("repo");
    BuildOptions options;

    // googletest makes a new fixture object for each test, so a test may overwrite the input and
    // the options freely.
    void SetUp() override {
        testing::writeText(input, restaurants);
        options.inputs = {input};
        options.output = output;
    }
    // Captures what the builder prints, which is why the summary is handed out through the
    // lambda's reference. A Failure passes through to the caller, as the EXPECT_THROW checks need.
    BuildSummary build() {
        BuildSummary summary;
        testing::capturedOutput([&] { summary = buildRepository(options); });
        return summary;
    }
    // Profile of the predicate with this name, or nullptr.
    std::vector<PredicateProfile> profiles() { return readPredicateProfileFile(output); }
    // The result points into the vector passed in. With a temporary, as in profile(profiles(),
    // name)->id, it is valid only until the end of that statement, so copy what is needed there.
    const PredicateProfile* profile(const std::vector<PredicateProfile>& all,
                                    const std::string& name) {
        for (const PredicateProfile& p : all) {
            if (p.name == name) return &p;
        }
        return nullptr;
    }
    // The dictionary outlives the fixture; left filled, it would carry one test's ids into the
    // next.
    void TearDown() override { clearTokenDictionary(); }
};

TEST_F(BuilderTest, ItemsKindsAndExpansion) {
    // A path through a node is named by its predicates joined with spaces. Two steps reach
    // address, city, name, the longest path expected below.
    options.expand = 2;
    const BuildSummary summary = build();
    EXPECT_EQ(summary.items, 5);  // r1, a1, c1, r2, r3 (blank nodes are never items)
    // Items are numbered in the order in which they first appear as a subject, and the position in
    // this list is the id that getEntry and the posting lists use.
    EXPECT_EQ(readSubjectNames(output),
              (std::vector<std::string>{"http://ex.org/r1", "http://ex.org/a1", "http://ex.org/c1",
                                        "http://ex.org/r2", "http://ex.org/r3"}));
    const auto all = profiles();
    // One kind holds for the whole predicate: price has 12.5 and 8, and the single decimal value
    // is enough for kind 2, while stars, with 3 and 4, stays at kind 1.
    const std::vector<std::pair<std::string, int32_t>> kinds = {
        {"http://ex.org/name", 0},
        {"http://ex.org/stars", 1},
        {"http://ex.org/price", 2},
        {"http://ex.org/web", 3},
        {"http://ex.org/opened", 4},
        {"http://ex.org/address http://ex.org/street", 0},
        {"http://ex.org/address http://ex.org/city http://ex.org/name", 0},
    };
    for (const auto& [name, kind] : kinds) {
        const PredicateProfile* p = profile(all, name);
        // ASSERT rather than EXPECT, since the pointer is dereferenced next.
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->kind, kind) << name;
    }
    // The cycle c1 -near-> a1 ends: a1 was already expanded for r1.
    EXPECT_EQ(profile(all, "http://ex.org/address http://ex.org/city http://ex.org/near"), nullptr);
    const PredicateProfile* street = profile(all, "http://ex.org/address http://ex.org/street");
    EXPECT_EQ(street->count, 2);  // r1 and r2 (through its blank address node)
    // Coverage is a share of all five items, address and city nodes included, not only of the
    // restaurants.
    EXPECT_FLOAT_EQ(street->coverage, 2.0f / 5.0f);
    EXPECT_FLOAT_EQ(street->length, 11.0f);  // "545 Post St." 12, "1 Main St." 10
}

// Literals are kept once per occurrence and nodes once per IRI: repeated values must still
// count once as distinct texts, and a node's weight must count it as an object too.
TEST_F(BuilderTest, RepeatedValuesAndSharedNodes) {
    testing::writeText(input, R"(<http://ex.org/a> <http://ex.org/tag> "red red" .
<http://ex.org/a> <http://ex.org/year> "2001" .
<http://ex.org/a> <http://ex.org/knows> <http://ex.org/b> .
<http://ex.org/b> <http://ex.org/tag> "red red" .
<http://ex.org/b> <http://ex.org/year> "2001"^^<http://www.w3.org/2001/XMLSchema#integer> .
<http://ex.org/b> <http://ex.org/year> "1999" .
<http://ex.org/c> <http://ex.org/tag> <http://ex.org/red> .
<http://ex.org/c> <http://ex.org/knows> <http://ex.org/b> .
)");
    // Without expansion, b's values are not repeated under a and c by way of knows, so the counts
    // below come from direct triples only.
    options.expand = 0;
    build();
    const auto all = profiles();
    const PredicateProfile* tag = profile(all, "http://ex.org/tag");
    const PredicateProfile* year = profile(all, "http://ex.org/year");
    EXPECT_EQ(tag->distinctValueCount, 2);   // "red red" twice, the IRI once
    EXPECT_EQ(year->distinctValueCount, 2);  // "2001" in two forms is one text
    // Two of the three year values are plain literals without a datatype. Their text reads as a
    // whole number, and that is enough for kind 1.
    EXPECT_EQ(year->kind, 1);
    // The same repository serves as source and target, so one build covers every token looked up
    // here.
    buildTokenDictionary(output, output);
    DataSource repository(output);
    repository.openPostingLists(-1);
    // c is listed because its value, an IRI ending in "red", is split into tokens as well. a and b
    // appear once each although their text holds the token twice.
    EXPECT_EQ(testing::listOf(repository.readPostings(tag->id), tokenId("red")),
              (std::vector<int32_t>{0, 1, 2}));
    repository.openValueLists(-1);
    // Each text is listed once, in the order first met: "2001" from a, then "1999" from b.
    EXPECT_EQ(repository.readValueTexts(year->id), (std::vector<std::string>{"2001", "1999"}));
    PredicateKindMap kinds;
    for (const PredicateProfile& p : all) kinds[p.id] = p.kind;
    repository.openSubjects(kinds);
    EXPECT_EQ(repository.getEntry(1).weightFigure, 5);  // b: subject of 3, object of 2
}

TEST_F(BuilderTest, RepositoryPageShowsPredicatesAndValueLengths) {
    options.classes = {"http://ex.org/Restaurant"};
    build();
    const std::string page = repositoryPage(output);
    EXPECT_NE(page.find("<section id=\"predicates\">"), std::string::npos);
    EXPECT_NE(page.find("<td>http://ex.org/name</td>"), std::string::npos);
    // One histogram per predicate; "Café Patina" has 11 characters, "Patina Bar" 10.
    std::size_t plots = 0;
    // Counts the charts by their opening tags; starting at at + 1 steps past the match just found,
    // without which the loop would not end.
    for (std::size_t at = page.find("<svg"); at != std::string::npos;
         at = page.find("<svg", at + 1))
        ++plots;
    EXPECT_EQ(plots, profiles().size());
    const std::size_t name = page.find("<h3>http://ex.org/name</h3>");
    ASSERT_NE(name, std::string::npos);
    // Cuts out the text from this predicate's heading to the end of its first chart, so that a bar
    // of another predicate cannot satisfy the checks.
    const std::string chart = page.substr(name, page.find("</svg>", name) - name);
    // The two lengths sit on either side of a border between bars: 10 is the last length of 6-10
    // and 11 the first of 11-20.
    EXPECT_NE(chart.find("<title>6-10: 1.0</title>"), std::string::npos);
    EXPECT_NE(chart.find("<title>11-20: 1.0</title>"), std::string::npos);
}

TEST_F(BuilderTest, ClassFilterAndNoExpansion) {
    options.classes = {"http://ex.org/Restaurant"};
    options.expand = 0;
    // Only r1 and r2 carry the class; a1, c1 and r3 are left out.
    EXPECT_EQ(build().items, 2);
    EXPECT_EQ(profile(profiles(), "http://ex.org/address http://ex.org/street"), nullptr);
    // A class that no subject has would give a repository without items, and this is refused
    // instead of written.
    options.classes = {"http://ex.org/Nothing"};
    EXPECT_THROW(build(), Failure);
}

TEST_F(BuilderTest, MatcherReadersLoadTheRepository) {
    options.classes = {"http://ex.org/Restaurant"};
    build();
    buildTokenDictionary(output, output);
    DataSource repository(output);
    EXPECT_EQ(repository.subjectCount, 2);
    PredicateKindMap kinds;
    for (const PredicateProfile& p : repository.readPredicateProfiles()) kinds[p.id] = p.kind;
    // The reader takes the kind of each predicate along with the records; the entry below has its
    // texts in strings and its whole numbers in numbers.
    repository.openSubjects(kinds);
    const SPOEntry r1 = repository.getEntry(0);
    const int32_t name = profile(profiles(), "http://ex.org/name")->id;
    const int32_t stars = profile(profiles(), "http://ex.org/stars")->id;
    EXPECT_EQ(r1.strings.at(name), std::vector<std::string>{"Café Patina"});
    // One inner list per value, with the tokens in text order. They are lower-cased but keep their
    // accents, so the look-up is for "café", not "cafe".
    EXPECT_EQ(r1.tokenLists.at(name),
              (std::vector<std::vector<int32_t>>{{tokenId("café"), tokenId("patina")}}));
    EXPECT_EQ(r1.numbers.at(stars), std::vector<float>{3.0f});
    EXPECT_EQ(r1.termFrequencies.at(tokenId("patina")), 1.0f);
    // Weight: r1 is the subject of 7 triples (rdf:type included) and the object of none.
    EXPECT_EQ(r1.weightFigure, 7);
    EXPECT_EQ(repository.weightBase, 8);

    // "patina" is in both items, "café" and "bar" in one each.
    repository.loadIdf();
    // A token found in more items weighs less: "patina" is in two, "bar" in one.
    EXPECT_LT(repository.idfTable.at(tokenId("patina")), repository.idfTable.at(tokenId("bar")));

    // Posting lists: the plain index holds every token, prefix index 1 the rarest per value.
    repository.openPostingLists(-1);
    const PostingLists plain = repository.readPostings(name);
    EXPECT_EQ(testing::listOf(plain, tokenId("patina")), (std::vector<int32_t>{0, 1}));
    // A second DataSource opens the prefix index, so the plain one stays open in the first.
    DataSource prefixed(output);
    prefixed.openPostingLists(1);
    const PostingLists rare = prefixed.readPostings(name);
    // "patina" is in both names and therefore never the rarest token of a value: "Café Patina" is
    // listed under "café" and "Patina Bar" under "bar".
    EXPECT_FALSE(rare.contains(tokenId("patina")));
    EXPECT_EQ(testing::listOf(rare, tokenId("café")), std::vector<int32_t>{0});
    EXPECT_EQ(testing::listOf(rare, tokenId("bar")), std::vector<int32_t>{1});
    // Value lists: distinct tokens for kind 0, distinct texts otherwise.
    repository.openValueLists(-1);
    // The tokens stand in the order first met, two from r1 and then "bar" from r2; the second
    // "patina" is not repeated.
    EXPECT_EQ(repository.readValueTexts(name), (std::vector<std::string>{"café", "patina", "bar"}));
}

// Each subject's token ids name, through the idf file, the very tokens its record holds, in
// the order it holds them: value tokens, then the distinct tokens with their frequencies.
TEST_F(BuilderTest, TokenIdsNameTheRecordsTokens) {
    options.prefixes = {1};
    build();
    const std::string idfPath = repositoryFilePath(output, idfFileName);
    const ByteBuffer idf = readWholeFile(idfPath).value();
    // A token's id is its position in the idf file, so the tokens are collected in file order and
    // indexed by id further down.
    std::vector<std::string> idfTokens;
    visitIdfEntries(idf, idfPath,
                    [&](std::string_view token, uint32_t) { idfTokens.emplace_back(token); });
    RecordFile subjects;
    subjects.open(repositoryFilePath(output, subjectFileName),
                  repositoryIndexPath(output, subjectFileName));
    RecordFile ids;
    ids.open(repositoryFilePath(output, tokenIdFileName),
             repositoryIndexPath(output, tokenIdFileName));
    // The two files run in parallel: record r of each belongs to subject r, which the number at
    // the head of both records confirms.
    ASSERT_EQ(ids.recordCount(), subjects.recordCount());
    std::size_t checked = 0;
    for (int32_t r = 0; r < subjects.recordCount(); ++r) {
        // The record is decoded by hand instead of through DataSource, so that the ids are
        // compared with the stored bytes. Its fields have varying lengths and follow one another
        // without offsets, so even the unused ones must be read to reach the next.
        const ByteBuffer record = subjects.readRecord(r);
        ByteCursor cursor(record, "spo");
        std::vector<std::string> tokens;
        ASSERT_EQ(readI32(cursor), r);
        skipVarString(cursor);
        (void)readU32(cursor);
        // For each predicate, a number and a count of values; for each value, its text, a count of
        // tokens and the tokens.
        for (uint32_t b = readU32(cursor); b > 0; --b) {
            (void)readU32(cursor);
            for (uint32_t v = readU32(cursor); v > 0; --v) {
                skipVarString(cursor);
                for (uint32_t t = readU32(cursor); t > 0; --t) {
                    tokens.emplace_back(readVarStringView(cursor));
                }
            }
        }
        // The distinct tokens come last, each followed by four bytes for its frequency, which has
        // no counterpart in the id record.
        for (uint32_t t = readU32(cursor); t > 0; --t) {
            tokens.emplace_back(readVarStringView(cursor));
            (void)readU32(cursor);
        }
        const ByteBuffer idRecord = ids.readRecord(r);
        ByteCursor idCursor(idRecord, "tid");
        ASSERT_EQ(readI32(idCursor), r);
        // The id record has one id per token occurrence, repeats included, so the counts must
        // agree before the ids can be compared one by one.
        ASSERT_EQ(readU32(idCursor), tokens.size());
        for (const std::string& token : tokens) {
            const uint32_t position = readU32(idCursor);
            // Has to stop the test on failure, because the position is used as an index on the
            // next line.
            ASSERT_LT(position, idfTokens.size());
            EXPECT_EQ(idfTokens[position], token);
            ++checked;
        }
    }
    // Records without tokens would pass the loops without a single comparison; this makes sure
    // that some took place.
    EXPECT_GT(checked, 4u);
}

TEST_F(BuilderTest, BadInputLeavesNoRepository) {
    // The first line is valid, so the error turns up after reading has begun, and the message must
    // name the second line.
    testing::writeText(input,
                       "<http://ex.org/a> <http://ex.org/p> \"x\" .\n<http://ex.org/b> oops\n");
    options.inputs = {input};
    // The file is called data.ttl; the explicit format overrides its extension.
    options.format = "nt";
    try {
        build();
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("line 2"), std::string::npos) << failure.what();
    }
    EXPECT_FALSE(std::filesystem::exists(output));
    // A build works in a folder beside the output whose name contains .tmp, and this has to be
    // gone after a failure too.
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos);
    }
    options.inputs = {directory.file("missing.nt")};
    EXPECT_THROW(build(), Failure);
    // With no format given the extension decides, and an unknown one is an error, not a guess.
    options.format = "";
    options.inputs = {directory.file("data.unknown")};
    testing::writeText(options.inputs[0], "x");
    EXPECT_THROW(build(), Failure);
}

TEST_F(BuilderTest, ReplacesARepositoryButNothingElse) {
    build();
    EXPECT_EQ(build().items, 5);  // rebuilt in place
    std::filesystem::create_directories(directory.file("other"));
    // This folder is still empty. It exists but is not a repository, which is enough for a
    // refusal.
    options.output = directory.file("other");
    EXPECT_THROW(build(), Failure);

    // A folder of the user's, or a repository with a file of the user's in it, is never
    // replaced; what it holds stays.
    const std::vector<std::string> strayFiles = {"other/notes.txt", "repo/notes.txt",
                                                 "repo/index/notes.txt"};
    std::filesystem::create_directories(directory.file("other/sub"));
    for (const std::string& stray : strayFiles) {
        testing::writeText(directory.file(stray), "mine");
        // The output is the first part of the path, so "repo/index/notes.txt" builds into repo: a
        // foreign file one level down must block the replacement as well.
        options.output = directory.file(stray.substr(0, stray.find('/')));
        EXPECT_THROW(build(), Failure) << stray;
        EXPECT_EQ(testing::readText(directory.file(stray)), "mine");
        // Takes the file away again so that the next case fails because of its own stray file, not
        // this one.
        std::filesystem::remove(directory.file(stray));
    }
    EXPECT_TRUE(std::filesystem::is_directory(directory.file("other/sub")));
    testing::writeText(directory.file("plain"), "a file");
    options.output = directory.file("plain");
    EXPECT_THROW(build(), Failure);
    EXPECT_EQ(testing::readText(directory.file("plain")), "a file");
}

TEST_F(BuilderTest, LockedOutputIsRefusedAndStaleTemporariesGo) {
    // A temporary of a process that no longer exists (pid 2^22 + 1 is above Linux's limit).
    const std::string stale = directory.file("repo.tmp4194305.abcdef");
    // The inner folder makes the leftover non-empty, so clearing it takes a recursive removal.
    std::filesystem::create_directories(stale + "/index");
    {
        // The lock lasts as long as this object, up to the closing brace. Taking it also clears
        // leftovers beside the output whose process is gone.
        const OutputLock lock = lockBuildOutput(output);
        EXPECT_FALSE(std::filesystem::exists(stale));
        EXPECT_THROW(lockBuildOutput(output), Failure);  // a second build of the same out=
    }
    const OutputLock again = lockBuildOutput(output);  // free once the first is done
}

TEST_F(BuilderTest, DamagedOrWrongInputsBuildNothing) {
    // A gzip stream cut short, and one whose checksum fails.
    std::string triples;
    for (int i = 0; i < 400; ++i) {
        triples += "<http://ex.org/s" + std::to_string(i) + "> <http://ex.org/name> \"Name " +
                   std::to_string(i * 7919) + "\" .\n";
    }
    const std::string compressed = directory.file("data.nt.gz");
    gzFile file = gzopen(compressed.c_str(), "wb");
    gzwrite(file, triples.data(), static_cast<unsigned>(triples.size()));
    gzclose(file);
    const ByteBuffer whole = *readWholeFile(compressed);
    // Half of the file ends in the middle of the stream, so the reader meets the end of the file
    // before the end of the data.
    ByteBuffer cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    ByteBuffer flipped = whole;
    // A gzip file ends with four bytes of checksum and four of length, so the sixth byte from the
    // end belongs to the checksum. The data still unpacks in full, and the damage shows only if
    // the trailer is compared.
    flipped[flipped.size() - 6] ^= std::byte{0x55};  // inside the CRC-32 trailer
    options.inputs = {compressed};
    for (const ByteBuffer& damaged : {cut, flipped}) {
        testing::writeBytes(compressed, damaged);
        try {
            build();
            ADD_FAILURE() << "built from a damaged gzip file";
        } catch (const Failure& failure) {
            // Several inputs can be given, so the message has to name the one at fault.
            EXPECT_NE(std::string(failure.what()).find(compressed), std::string::npos);
        }
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    // A directory is not an input.
    options.inputs = {directory.path()};
    // A folder has no extension to take a format from; naming one makes sure that the refusal is
    // about the folder itself.
    options.format = "nt";
    try {
        build();
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), directory.path() + ": is a directory, not a file");
    }
}

TEST_F(BuilderTest, ExternalEntitiesAreNotLoaded) {
    testing::writeText(directory.file("secret.txt"), "TOPSECRET");
    // The document declares an entity whose text would come from a local file and uses it inside a
    // value. Refusing the document and reading it without that text are both accepted.
    const std::string xml = R"(<?xml version="1.0"?>
<!DOCTYPE rdf:RDF [ <!ENTITY leak SYSTEM "file://)" +
                            directory.file("secret.txt") + R"("> ]>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:ex="http://ex.org/">
  <rdf:Description rdf:about="http://ex.org/a"><ex:p>value &leak;</ex:p></rdf:Description>
</rdf:RDF>
)";
    testing::writeText(directory.file("evil.rdf"), xml);
    options.inputs = {directory.file("evil.rdf")};
    try {
        build();
    } catch (const Failure&) {
        return;  // refusing the entity is fine too
    }
    DataSource repository(output);
    repository.openValueLists(-1);
    // The document has a single predicate, so its id is 0. Text values are listed as lower-case
    // tokens, hence the search for "topsecret" and not the spelling in the file.
    for (const std::string& value : repository.readValueTexts(0)) {
        EXPECT_EQ(value.find("topsecret"), std::string::npos);
    }
}

// Input that is not valid RDF, or that would make reading explode, stops the build with the
// file, the line where there is one, and the reason.
TEST_F(BuilderTest, InvalidOrHostileRdfIsRefused) {
    const std::string rdfHeader = "<?xml version=\"1.0\"?>\n";
    const std::string rdfOpen =
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:ex=\"http://ex.org/\">\n";
    // Each entity repeats the one before ten times, so entity n stands for 3 * 10^n bytes. l4
    // makes 30000 and l5 300000, the first above 65536, which is why the message names l5 although
    // the document uses l9.
    std::string laughs = rdfHeader + "<!DOCTYPE rdf:RDF [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n" + rdfOpen +
              "<rdf:Description rdf:about=\"http://ex.org/a\"><ex:p>&l9;</ex:p>"
              "</rdf:Description></rdf:RDF>\n";
    std::string deep = rdfHeader + rdfOpen;
    // Each round opens two elements and none is closed. The depth error must therefore come while
    // reading, before the missing end tags are noticed.
    for (int i = 0; i < 1001; ++i) deep += "<rdf:Description><ex:p>";
    // The entity is declared but not used: the declaration alone is refused.
    const std::string parameterEntity =
        rdfHeader + "<!DOCTYPE rdf:RDF [ <!ENTITY % p \"x\"> ]>\n" + rdfOpen + "</rdf:RDF>\n";
    const std::string s = "<http://ex.org/s> <http://ex.org/p> ";
    struct Case {
        const char* file;
        std::string text;
        std::string message;
    };
    // The dot and the hash inside "a.b#c" must count neither as the end of the statement nor as
    // the start of a comment. Byte positions start at 0: "caf" fills bytes 0 to 2, so the bad one
    // is byte 3.
    const std::vector<Case> cases = {
        {"nodot.nt", s + "\"x\"\n", "line 1: statement does not end with '.'"},
        {"nodot2.nt", s + "\"x\" .\n\n" + s + "\"a.b#c\" # no dot\n", "line 3"},
        {"latin1.ttl", "@prefix e: <http://e/> .\ne:s e:p \"caf\xe9\" .\n",
         "line 2: invalid UTF-8 in the object at byte 3"},
        {"overlong.ttl", "<http://e/s> <http://e/p> \"\xc0\xaf\" .\n",
         "line 1: invalid UTF-8 in the object at byte 0"},
        {"overlong.nt", s + "\"a\xe0\x80\xaf\" .\n", "line 1, column"},
        {"surrogate.nt", "\n\n" + s + "\"a\\uD800b\" .\n", "line 3, column"},
        {"surrogate.ttl", "<http://e/\\uDFFF> <http://e/p> \"x\" .\n",
         "line 1: invalid UTF-8 in the subject"},
        {"laughs.rdf", laughs, "entity 'l5' expands to more than 65536 bytes"},
        {"deep.rdf", deep, "elements nest deeper than 1000 levels"},
        {"pe.rdf", parameterEntity, "declares a parameter entity"},
    };
    for (const Case& c : cases) {
        testing::writeText(directory.file(c.file), c.text);
        options.inputs = {directory.file(c.file)};
        try {
            build();
            ADD_FAILURE() << c.file << " was accepted";
        } catch (const Failure& failure) {
            // The path, a colon and the expected text are searched as one string, so the reason
            // has to follow the file name directly.
            EXPECT_NE(std::string(failure.what()).find(directory.file(c.file) + ": " + c.message),
                      std::string::npos)
                << failure.what();
        }
        EXPECT_FALSE(std::filesystem::exists(output)) << c.file;
    }
}

// Whole lines reach the parser, blank ones and comments left out; errors still name the
// file's lines.
TEST(LineBatcher, KeepsLineNumbersAcrossBlankLinesAndChunks) {
    LineBatcher lines;
    lines.add("a .\n\n  \r\n# a \"quote\nb");
    lines.add(" .\r\n\n");
    lines.add("c . # \"\n");
    lines.add("d .");
    // The last line has no line break; finish() adds it, and without that call "d ." would still
    // be waiting for its end.
    lines.finish();
    EXPECT_EQ(lines.batch(), "a .\nb .\r\nc . \nd .\n");
    ASSERT_EQ(lines.batchLineCount(), 4);
    // Maps a line of the batch, counted from 0, to a line of the file, counted from 1.
    EXPECT_EQ(lines.lineNumberOf(0), 1);
    EXPECT_EQ(lines.lineNumberOf(1), 5);
    EXPECT_EQ(lines.lineNumberOf(2), 7);
    EXPECT_EQ(lines.lineNumberOf(3), 8);
    // Only a dot outside quotes, angle brackets and comments ends a statement. In the third case
    // the escaped quote keeps the literal open, so its dot is text. Empty lines and pure comments
    // count as terminated, as there is nothing to end.
    for (const auto& [line, terminated] :
         std::vector<std::pair<std::string, bool>>{{"<a> <b> <c> .", true},
                                                   {"<a> <b> \"x.\" # .", false},
                                                   {"<a#.> <b> \"\\\".\"", false},
                                                   {"# comment", true},
                                                   {"<a> <b> \"x\"@en . # done", true},
                                                   {"", true}}) {
        EXPECT_EQ(statementLineIsTerminated(line), terminated) << line;
    }
}

TEST_F(BuilderTest, ReadsGzipAndSeveralFiles) {
    // Nothing sets the format here, so it has to be taken from the .nt in front of .gz.
    const std::string compressed = directory.file("more.nt.gz");
    gzFile file = gzopen(compressed.c_str(), "wb");
    const std::string triples = "<http://ex.org/z> <http://ex.org/name> \"Zed\" .\n";
    gzwrite(file, triples.data(), static_cast<unsigned>(triples.size()));
    gzclose(file);
    options.inputs = {input, compressed};
    // Numbering continues across the inputs in the order given: five items from the first file,
    // then z as the sixth and last.
    EXPECT_EQ(build().items, 6);
    EXPECT_EQ(readSubjectNames(output).back(), "http://ex.org/z");
}

// The progress line goes to standard error, and only where asked (a terminal): a log or a
// pipe gets nothing.
TEST(BuildProgress, ShowsTriplesAndShareOnlyWhenShown) {
    ::testing::internal::CaptureStderr();
    {
        // The flag stands in for the question whether standard error is a terminal. The inner
        // block destroys the object before the capture is read, so whatever it writes at its end
        // is included.
        BuildProgress shown(2'000'000, true);
        shown.update(1'000'000, 12345);
    }
    const std::string text = ::testing::internal::GetCapturedStderr();
    // 1,000,000 of 2,000,000 bytes is 50.0%, and a megabyte is 10^6 bytes here: with 2^20 the
    // total would read 1.9.
    EXPECT_NE(text.find("reading: 12345 triples, 50.0% of 2.0 MB"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    ::testing::internal::CaptureStderr();
    {
        BuildProgress quiet(2'000'000, false);
        quiet.update(1'000'000, 12345);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace lodmatch
