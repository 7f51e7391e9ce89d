// IDF table, value lists, posting lists and predicate profiles of a DataSource.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "base/failure.h"
#include "repository/data_source.h"
#include "repository/record_file_writer.h"
#include "repository/repository_format.h"
#include "repository/token_dictionary.h"
#include "tests/support/posting_list.h"
#include "tests/support/repository_fixture.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

struct IndexTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    RepositoryContent content = testing::sampleRepository();

    // Not part of a SetUp(), because most tests change the content first; call it after the
    // changes and before constructing a source or asking for token ids.
    void write() {
        writeRepository(directory.path(), content);
        // The directory stays the same between calls while its tokens change, so the old
        // dictionary is dropped before the new one is built.
        clearTokenDictionary();
        buildTokenDictionary(directory.path(), directory.path());
    }
    void TearDown() override { clearTokenDictionary(); }
};

TEST_F(IndexTest, IdfIsNormalisedOverTheRangeFromZero) {
    struct Case {
        int32_t subjects;
        std::vector<uint32_t> frequencies;
        std::vector<float> normalised;
    };
    // The raw figures fit log10((N - df + 0.5) / (df + 0.5)): for N = 10 and df = 1 that is
    // log10(9.5 / 1.5), about 0.8016. The scale runs from the smaller of 0 and the lowest raw
    // figure up to the highest. In the second case df = 2 therefore gives 0.5315 / 0.8016 = 0.663,
    // while in the first the lowest is negative and df = 5 lands at 0.5.
    const std::vector<Case> cases = {
        {10, {1, 5, 9}, {1.0f, 0.5f, 0.0f}},  // raw about 0.8016, 0, -0.8016
        {10, {1, 2}, {1.0f, 0.663f}},         // the scale starts at 0, not at 0.5315
        {10, {5, 5}, {1.0f, 1.0f}},           // raw all 0: every token equally informative
        {10, {}, {}},
    };
    for (const Case& c : cases) {
        // Does not match the sample's three subjects, which is fine here because openSubjects(),
        // where the two are compared, is not called.
        content.info.subjectCount = c.subjects;
        // Removes the tokens of the sample or of the case before, so the table size checked below
        // is that of this case alone.
        content.documentFrequencies.clear();
        std::vector<std::string> tokens;
        for (std::size_t i = 0; i < c.frequencies.size(); ++i) {
            tokens.push_back(std::string("t").append(std::to_string(i)));
            content.documentFrequencies.push_back({tokens.back(), c.frequencies[i]});
        }
        write();
        DataSource source(directory.path());
        source.loadIdf();
        // Stops the test on a wrong size, because at() in the loop would throw for a token that
        // has no entry.
        ASSERT_EQ(source.idfTable.size(), c.normalised.size());
        for (std::size_t i = 0; i < c.normalised.size(); ++i) {
            // The tolerance covers expected values that are rounded to three decimals.
            EXPECT_NEAR(source.idfTable.at(tokenId(tokens[i])), c.normalised[i], 1e-3)
                << "df " << c.frequencies[i];
        }
    }
}

TEST_F(IndexTest, ValueListsAsIdsOrTexts) {
    write();
    DataSource source(directory.path());
    // The argument picks the set of files: -1 stands for whole tokens, while set 1 below holds the
    // shortened texts "ann" and "smi".
    source.openValueLists(-1);
    EXPECT_EQ(source.readValueIds(0), (std::vector<int32_t>{tokenId("anna"), tokenId("smith")}));
    EXPECT_EQ(source.readValueTexts(2), (std::vector<std::string>{"Berlin", "Paris"}));
    // Predicates without a list, past the end or negative, give an empty result and no failure.
    EXPECT_TRUE(source.readValueTexts(3).empty());
    EXPECT_TRUE(source.readValueIds(-4).empty());

    DataSource prefixed(directory.path());
    prefixed.openValueLists(1);
    EXPECT_EQ(prefixed.readValueTexts(0), (std::vector<std::string>{"ann", "smi"}));
}

TEST_F(IndexTest, PostingListsByTokenAndKtokFileNames) {
    // Traced for predicate 1: id 0 first gets {0, 2}, then {1}, then {2}, so one list with subject
    // 2 is left.
    content.plainIndex.postings[1] = {{"anna", {0, 2}}, {"unknown", {1}}, {"other", {2}}};
    write();
    DataSource source(directory.path());
    source.openPostingLists(-1);
    const PostingLists names = source.readPostings(0);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(testing::listOf(names, tokenId("smith")), std::vector<int32_t>{0});
    // "unknown" and "other" both map to id 0, which "anna" has: the last list wins.
    const PostingLists years = source.readPostings(1);
    EXPECT_EQ(years.size(), 1u);
    EXPECT_EQ(testing::listOf(years, 0), std::vector<int32_t>{2});
    EXPECT_TRUE(source.readPostings(9).empty());

    DataSource prefixed(directory.path());
    prefixed.openPostingLists(1);
    EXPECT_TRUE(prefixed.readPostings(0).contains(tokenId("ann")));

    DataSource absent(directory.path());
    try {
        absent.openPostingLists(3);
        ADD_FAILURE();
    } catch (const Failure& failure) {
        // The requested number is part of the file name, and the message names the missing index
        // file.
        EXPECT_NE(std::string(failure.what()).find("index/pos.prefix3_i"), std::string::npos);
    }
}

TEST_F(IndexTest, PostingRecordWithOversizedCountFails) {
    write();
    // One posting claims a million subjects but the record holds one.
    ByteBuffer record;
    // After the leading 0 come the number of postings, the token, the claimed subject count and
    // the one subject id really present.
    appendU32(record, 0);
    appendU32(record, 1);
    appendVarString(record, "anna");
    appendU32(record, 1000000);
    appendI32(record, 0);
    {
        // Replaces both files of the valid repository, so the index fits the new record and
        // opening succeeds; the count is found wrong only when the record is read.
        RecordFileWriter writer(repositoryFilePath(directory.path(), "pos"),
                                repositoryIndexPath(directory.path(), "pos"));
        writer.add(record);
        writer.commit();
    }
    DataSource source(directory.path());
    source.openPostingLists(-1);
    EXPECT_THROW(source.readPostings(0), Failure);
}

TEST_F(IndexTest, ProfilesComeFromPExOrP) {
    write();
    DataSource source(directory.path());
    EXPECT_EQ(source.readPredicateProfiles().size(), 3u);
    // The same profiles are now there under the name p alone, so both names are covered with one
    // set of data.
    std::filesystem::rename(directory.file("p_ex"), directory.file("p"));
    const std::vector<PredicateProfile> profiles = source.readPredicateProfiles();
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[2].name, "city");
    EXPECT_EQ(profiles[2].kind, 3);
}

}  // namespace
}  // namespace lodmatch
