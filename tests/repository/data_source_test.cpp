/*
 * Checks how DataSource reads a repository back, and how it fails when files are missing, cut
 * short or disagree. The fixture writes the sample repository and builds the token dictionary; a
 * test then constructs a source, opens the subjects with a map from predicate to value kind, and
 * asks for entries by subject id. Tests that change the content write it again before they
 * construct their source. The token dictionary lives outside the fixture and is shared by the
 * whole process, so it is cleared after each test.
 */
#include "repository/data_source.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "repository/record_file_writer.h"
#include "repository/repository_format.h"
#include "repository/token_dictionary.h"
#include "tests/support/repository_fixture.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

struct DataSourceTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    RepositoryContent content = testing::sampleRepository();

    void SetUp() override {
        writeRepository(directory.path(), content);
        // Needs the files written just above. Passing the same directory as source and target
        // gives both sides the same token ids.
        buildTokenDictionary(directory.path(), directory.path());
    }
    void TearDown() override { clearTokenDictionary(); }
};

TEST_F(DataSourceTest, ReadsHeader) {
    DataSource source(directory.path());
    EXPECT_EQ(source.subjectCount, 3);
    EXPECT_EQ(source.predicateCount, 20);
    EXPECT_EQ(source.tripleCount, 30);
    EXPECT_EQ(source.tokenCount, 40);
    EXPECT_EQ(source.weightBase, 100);
    // Constructing a source reads the header only; the subject records are opened by
    // openSubjects().
    EXPECT_FALSE(source.subjectRecords.isOpen());
}

TEST_F(DataSourceTest, LoadsEachKindItsOwnWay) {
    DataSource source(directory.path());
    // The keys are predicate ids, and the same ids are the keys of the strings, tokenLists and
    // numbers maps checked below.
    source.openSubjects({{0, valueKindTokens}, {1, valueKindInteger}, {2, valueKindIri}});
    const SPOEntry anna = source.getEntry(0);

    // Kind 0: texts and token ids, value by value.
    ASSERT_EQ(anna.strings.at(0), std::vector<std::string>{"Anna Smith"});
    // One inner list for each value: the single text "Anna Smith" gives one list of two ids.
    const std::vector<std::vector<int32_t>> tokens = {{tokenId("anna"), tokenId("smith")}};
    EXPECT_EQ(anna.tokenLists.at(0), tokens);
    // Kind 1: numbers that parse; "abc" is left out.
    EXPECT_EQ(anna.numbers.at(1), (std::vector<float>{1970.0f, 12.5f}));
    EXPECT_FALSE(anna.strings.contains(1));
    // Kind 3: texts only.
    EXPECT_EQ(anna.strings.at(2), std::vector<std::string>{"Berlin"});
    EXPECT_FALSE(anna.tokenLists.contains(2));
    // Term frequencies 3 and 6 become 0.5 and 1.
    EXPECT_EQ(anna.termFrequencies.at(tokenId("anna")), 0.5f);
    EXPECT_EQ(anna.termFrequencies.at(tokenId("smith")), 1.0f);
    EXPECT_EQ(anna.weightFigure, 7);
}

TEST_F(DataSourceTest, PredicatesOutsideTheKindMapAreReadPast) {
    DataSource source(directory.path());
    // Predicates 0 and 1 are in the record but not in the map. They must be skipped by their exact
    // length, or what is read after them would be garbled.
    source.openSubjects({{2, valueKindTypedLiteral}});
    const SPOEntry anna = source.getEntry(0);
    EXPECT_TRUE(anna.tokenLists.empty());
    EXPECT_TRUE(anna.numbers.empty());
    EXPECT_EQ(anna.strings.size(), 1u);
    EXPECT_EQ(anna.strings.at(2), std::vector<std::string>{"Berlin"});
    // Term frequencies belong to the subject and not to a predicate, so the kind map does not
    // filter them.
    EXPECT_EQ(anna.termFrequencies.size(), 2u);
}

TEST_F(DataSourceTest, EmptySubjectsAndUnknownIdsGiveEmptyEntries) {
    DataSource source(directory.path());
    source.openSubjects({{0, valueKindTokens}, {1, valueKindNumber}, {2, valueKindIri}});
    const SPOEntry empty = source.getEntry(2);
    EXPECT_TRUE(empty.tokenLists.empty() && empty.numbers.empty() && empty.strings.empty() &&
                empty.termFrequencies.empty());
    // Subject 2 exists without values, and its weight figure is still read. That tells it apart
    // from an unknown id, which gives 0.
    EXPECT_EQ(empty.weightFigure, 5);

    // One id below the range, the first one past the three subjects, and one far outside.
    for (int32_t id : {-1, 3, 1000000}) {
        const SPOEntry missing = source.getEntry(id);
        EXPECT_EQ(missing.weightFigure, 0) << id;
        EXPECT_TRUE(missing.termFrequencies.empty()) << id;
    }
    // A valid id still reads correctly after the misses.
    EXPECT_EQ(source.getEntry(1).strings.at(2), std::vector<std::string>{"Paris"});
}

TEST_F(DataSourceTest, NumberValuesAndFrequencyEdgeCases) {
    // Predicate 1 has four values, of which "abc" is dropped without leaving a gap, so three
    // numbers remain in their order.
    content.subjects = {{0,
                         "s",
                         1,
                         {{1, {{"12.5", {}}, {"abc", {}}, {"7", {}}, {"", {}}}}},
                         {{"anna", 0}, {"smith", 0}}}};
    // Must follow the shortened subject list, because openSubjects() throws when this count
    // differs from the subject index.
    content.info.subjectCount = 1;
    // The dictionary is not rebuilt: the one from SetUp() still knows "anna" and "smith".
    writeRepository(directory.path(), content);
    DataSource source(directory.path());
    source.openSubjects({{1, valueKindInteger}});
    const SPOEntry entry = source.getEntry(0);
    // The empty text is a number (0) for the strict parser.
    EXPECT_EQ(entry.numbers.at(1), (std::vector<float>{12.5f, 7.0f, 0.0f}));
    // All frequencies 0: no division, all 0.
    EXPECT_EQ(entry.termFrequencies.at(tokenId("anna")), 0.0f);
    EXPECT_EQ(entry.termFrequencies.at(tokenId("smith")), 0.0f);
}

TEST_F(DataSourceTest, RecordOfAnotherSubjectReadsAsEmpty) {
    // The record in position 1 now claims to be subject 7. Asking for subject 1 must not hand out
    // another subject's values, so the entry comes back empty with weight figure 0.
    content.subjects[1].subjectId = 7;
    writeRepository(directory.path(), content);
    DataSource source(directory.path());
    source.openSubjects({{2, valueKindIri}});
    EXPECT_TRUE(source.getEntry(1).strings.empty());
    EXPECT_EQ(source.getEntry(1).weightFigure, 0);
}

TEST_F(DataSourceTest, RejectsKindsOutsideTheTable) {
    DataSource source(directory.path());
    // Bad kinds are refused on opening, before any entry is read.
    EXPECT_THROW(source.openSubjects({{0, 5}}), Failure);
    EXPECT_THROW(source.openSubjects({{0, -1}}), Failure);
}

// Every shortened copy of a subject record fails cleanly (or reads as empty when nothing is
// left), never reading past the record.
TEST_F(DataSourceTest, TruncatedSubjectRecordsFail) {
    const ByteBuffer record = encodeSubjectRecord(content.subjects[0]);
    // The loop writes a single record, so the header must say one subject; otherwise
    // openSubjects() would throw and the record would not be decoded at all.
    writeRepositoryInfo(directory.path(), {1, 0, 0, 0, 100});
    for (std::size_t size = 0; size < record.size(); ++size) {
        {
            // The inner block ends the writer's life before the same files are opened for reading.
            RecordFileWriter writer(repositoryFilePath(directory.path(), "spo"),
                                    repositoryIndexPath(directory.path(), "spo"));
            writer.add(
                ByteBuffer(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(size)));
            writer.commit();
        }
        DataSource source(directory.path());
        // Opening succeeds for each cut, since the index is written to match the shortened data.
        // The failure has to come from decoding in getEntry().
        source.openSubjects({{0, valueKindTokens}, {1, valueKindInteger}, {2, valueKindIri}});
        if (size == 0) {
            EXPECT_EQ(source.getEntry(0).weightFigure, 0);
        } else {
            EXPECT_THROW(source.getEntry(0), Failure) << size;
        }
    }
}

TEST_F(DataSourceTest, SubjectCountMustMatchTheSubjectIndex) {
    writeRepository(directory.path(), content);
    writeRepositoryInfo(directory.path(), {41, 0, 0, 0, 100});  // the index holds 3
    DataSource source(directory.path());
    // Caught by hand instead of with EXPECT_THROW so that the message can be checked;
    // ADD_FAILURE() reports the case where nothing is thrown.
    try {
        source.openSubjects({});
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("says 41 subjects"), std::string::npos);
    }
}

TEST_F(DataSourceTest, MissingRepositoryFilesFail) {
    testing::TemporaryDirectory empty;
    EXPECT_THROW(DataSource source(empty.path()), Failure);
    // With the header alone a source can be constructed, and each call below then fails on the
    // files it needs itself.
    writeRepositoryInfo(empty.path(), {1, 0, 0, 0, 2});
    DataSource source(empty.path());
    EXPECT_THROW(source.openSubjects({}), Failure);
    EXPECT_THROW(source.openPostingLists(1), Failure);
    EXPECT_THROW(source.loadIdf(), Failure);
}

}  // namespace
}  // namespace lodmatch
