/*
 * Aligns small repositories and checks which predicate pairs survive, their order and their
 * scores. Most tests go through `align`, which writes both repositories, rebuilds the token
 * dictionary and hands the opened sources to alignProperties; the last two run the whole job and
 * look at the file it writes. The expected scores follow from one division: target values that
 * also occur at the source, repeats counted, over the distinct source values. The token dictionary
 * is shared state, so it is cleared before each build and after each test.
 */
#include "alignment/property_alignment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "alignment/alignment_job.h"
#include "base/binary_io.h"
#include "repository/record_file.h"
#include "repository/record_file_writer.h"
#include "repository/repository_format.h"
#include "repository/token_dictionary.h"
#include "repository/token_numbering.h"
#include "tests/support/repository_fixture.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

using testing::PredicateSpec;

struct PropertyAlignmentTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    SystemParameters parameters;
    std::string printed;

    // Leaves the dictionary filled on return, so a test can look up token ids for what it expects;
    // the output of the call is kept in `printed`. A second call overwrites both repositories and
    // starts a new dictionary.
    Alignment align(const std::vector<PredicateSpec>& sources,
                    const std::vector<PredicateSpec>& targets) {
        writeRepository(directory.file("s"), testing::repositoryWithPredicates(10, sources));
        writeRepository(directory.file("t"), testing::repositoryWithPredicates(10, targets));
        clearTokenDictionary();
        buildTokenDictionary(directory.file("s"), directory.file("t"));
        DataSource source(directory.file("s"));
        DataSource target(directory.file("t"));
        ::testing::internal::CaptureStdout();
        Alignment alignment = alignProperties(source, target, parameters);
        printed = ::testing::internal::GetCapturedStdout();
        return alignment;
    }
    void TearDown() override { clearTokenDictionary(); }
};

PredicateSpec texts(std::string name, std::vector<std::string> values, int32_t kind = 3) {
    PredicateSpec predicate;
    predicate.name = std::move(name);
    predicate.kind = kind;
    predicate.values = std::move(values);
    return predicate;
}
PredicateSpec tokens(std::string name, std::vector<std::string> values) {
    return texts(std::move(name), std::move(values), 0);
}

// The source's second t8 adds nothing to the divisor, while the target's second t20 counts again,
// giving 3 / 4. t:other shares no token with the source and so yields no entry.
TEST_F(PropertyAlignmentTest, SharedTokensScoreAgainstDistinctSourceValues) {
    const Alignment alignment =
        align({tokens("s:name", {"t3", "t8", "t11", "t20", "t8"})},
              {tokens("t:label", {"t8", "t20", "t20", "t41"}), tokens("t:other", {"t41", "t42"})});
    ASSERT_EQ(alignment.entries.size(), 1u);
    const AlignmentEntry& entry = alignment.entries[0];
    EXPECT_EQ(entry.source, 0);
    EXPECT_EQ(entry.target, 0);
    EXPECT_EQ(entry.kind, 0);
    EXPECT_EQ(entry.score, 0.75f);  // L = [8, 20, 20] over S = {3, 8, 11, 20}
    ASSERT_EQ(alignment.tokenLists.size(), 1u);
    EXPECT_EQ(alignment.tokenLists[0], (TokenList{tokenId("t8"), tokenId("t20"), tokenId("t20")}));
    // The progress display comes first (its times depend on the machine); the pair names end
    // the output.
    EXPECT_NE(printed.find("2/2 (100%) | "), std::string::npos) << printed;
    EXPECT_TRUE(printed.ends_with(" | 0.00:00:00\ns:name\tt:label\n")) << printed;
}

// Two target entries over one source value give 2 / 1, so a score is not bounded by 1.
TEST_F(PropertyAlignmentTest, TextKindsCountEveryTargetEntry) {
    const Alignment alignment = align({texts("s:city", {"a"})}, {texts("t:city", {"a", "a"})});
    ASSERT_EQ(alignment.entries.size(), 1u);
    EXPECT_EQ(alignment.entries[0].score, 2.0f);
    EXPECT_EQ(alignment.entries[0].longValues, 0);
    EXPECT_TRUE(alignment.tokenLists.empty());
}

// Entry indexes are positions in the repository, so s:id stays 2 although the two predicates
// before it are left out. Its pairs score 2 and 1, and the higher comes first.
TEST_F(PropertyAlignmentTest, LinkPredicatesAreExcludedOnTheSourceSideOnly) {
    const Alignment alignment =
        align({texts("http://x/owl#sameAs", {"a"}), texts("skos:exactMatch", {"a"}),
               texts("s:id", {"a"})},
              {texts("t:id", {"a"}), texts("http://y/owl#sameAs", {"a", "a"})});
    ASSERT_EQ(alignment.entries.size(), 2u);
    EXPECT_EQ(alignment.entries[0].source, 2);
    EXPECT_EQ(alignment.entries[0].target, 1);  // the target's sameAs pairs, with score 2
    EXPECT_EQ(alignment.entries[1].source, 2);
    EXPECT_EQ(alignment.entries[1].target, 0);
}

// Each source has one target sharing its only value, which would score 1, so each pair is refused
// by a single filter: a coverage of 0.1, a count of 49 against 1000 (the bound is 50), and a
// length of 150 against the default.
TEST_F(PropertyAlignmentTest, FiltersOnCoverageSizeAndLength) {
    PredicateSpec lowCoverage = texts("s:low", {"a"});
    lowCoverage.coverage = 0.1f;
    PredicateSpec big = texts("s:big", {"b"});
    big.count = 1000;
    PredicateSpec smallTarget = texts("t:small", {"b"});
    smallTarget.count = 49;  // below 5 % of 1000
    PredicateSpec longSource = tokens("s:abstract", {"x"});
    longSource.length = 150;
    const Alignment alignment = align({lowCoverage, big, longSource},
                                      {texts("t:a", {"a"}), smallTarget, tokens("t:short", {"x"})});
    EXPECT_TRUE(alignment.entries.empty());
    EXPECT_EQ(printed, "");
}

// Long values are no obstacle when both sides have them: lengths 150 and 100 align, whereas 150
// against the default did not in the test before. One of two source tokens is shared, hence 0.5.
TEST_F(PropertyAlignmentTest, LongValuedPairsAlignAndAreMarked) {
    PredicateSpec longSource = tokens("s:abstract", {"x", "y"});
    longSource.length = 150;
    PredicateSpec longTarget = tokens("t:comment", {"y"});
    longTarget.length = 100;
    const Alignment alignment = align({longSource}, {longTarget});
    ASSERT_EQ(alignment.entries.size(), 1u);
    EXPECT_EQ(alignment.entries[0].longValues, 1);
    EXPECT_EQ(alignment.entries[0].score, 0.5f);
}

TEST_F(PropertyAlignmentTest, ExactTiesKeepOnlyTheFirst) {
    // Every pair scores 0.5. s:a keeps t:x and drops t:y (same source, same score); s:b drops
    // t:x (same target as a kept entry) and keeps t:y.
    const Alignment alignment = align({texts("s:a", {"a", "b"}), texts("s:b", {"a", "c"})},
                                      {texts("t:x", {"a"}), texts("t:y", {"a"})});
    ASSERT_EQ(alignment.entries.size(), 2u);
    EXPECT_EQ(alignment.entries[0].source, 0);
    EXPECT_EQ(alignment.entries[0].target, 0);
    EXPECT_EQ(alignment.entries[1].source, 1);
    EXPECT_EQ(alignment.entries[1].target, 1);
}

TEST_F(PropertyAlignmentTest, LimitsOnSourcesAndPairs) {
    const std::vector<PredicateSpec> sources = {texts("s:a", {"a"}), texts("s:b", {"b", "z"})};
    const std::vector<PredicateSpec> targets = {texts("t:a", {"a"}), texts("t:b", {"b"})};
    struct Case {
        int32_t kcover;
        int32_t kover;
        float alpha;
        std::size_t entries;
    };
    // The pairs score 1 / 1 and 1 / 2, so alpha 0.4 lets both through and 1.5 neither. A limit of
    // 0 keeps nothing, while -1 acts as no limit and gives the same two entries as 4.
    for (const Case& c : std::vector<Case>{{4, 4, 0.4f, 2},
                                           {0, 4, 0.4f, 0},
                                           {4, 0, 0.4f, 0},
                                           {-1, -1, 0.4f, 2},
                                           {4, 4, 1.5f, 0}}) {
        parameters.kcover = c.kcover;
        parameters.kover = c.kover;
        parameters.alpha = c.alpha;
        EXPECT_EQ(align(sources, targets).entries.size(), c.entries)
            << c.kcover << " " << c.kover << " " << c.alpha;
    }
    // The last case left alpha at 1.5, which would refuse the pair expected below.
    parameters = {};
    // kcover 1 keeps the source with the highest rank.
    std::vector<PredicateSpec> ranked = sources;
    ranked[1].rank = 5;
    parameters.kcover = 1;
    const Alignment alignment = align(ranked, targets);
    ASSERT_EQ(alignment.entries.size(), 1u);
    EXPECT_EQ(alignment.entries[0].source, 1);
}

// Kind goes before score: s:name with 1 / 2 precedes s:city with 1 / 1, although s:city is also
// first in its repository.
TEST_F(PropertyAlignmentTest, KindZeroEntriesComeFirstWithOneListEach) {
    const Alignment alignment =
        align({texts("s:city", {"a"}), tokens("s:name", {"x", "y"}), tokens("s:title", {"z"})},
              {texts("t:city", {"a"}), tokens("t:name", {"x"}), tokens("t:title", {"z"})});
    ASSERT_EQ(alignment.entries.size(), 3u);
    EXPECT_EQ(alignment.entries[0].kind, 0);
    EXPECT_EQ(alignment.entries[1].kind, 0);
    EXPECT_EQ(alignment.entries[2].kind, 3);
    EXPECT_EQ(alignment.tokenLists.size(), 2u);
}

// Value lists with token ids beside them align as their texts do, without the dictionary; ids
// that do not fit (a file of another build), and no ids, fall back to the texts: the same
// alignment file each time.
TEST_F(PropertyAlignmentTest, ValueListIdsGiveWhatTextsGive) {
    writeRepository(directory.file("s"), testing::syntheticRepository(200, 1));
    writeRepository(directory.file("t"), testing::syntheticRepository(200, 2));
    {
        // The data source is given a pointer into the numbering, so the numbering is declared
        // first and outlives it.
        const std::shared_ptr<const TokenNumbering> numbering =
            numberTokensByHash(directory.file("s"), directory.file("t"));
        ASSERT_NE(numbering, nullptr);
        DataSource target(directory.file("t"));
        target.numberValueListsBy(&numbering->sides[1]);
        target.openValueLists(-1);
        EXPECT_FALSE(target.readValueIds(0).empty());
        EXPECT_TRUE(tokenDictionary().empty());  // nothing was looked up by text
    }
    parameters.src = directory.file("s");
    parameters.trg = directory.file("t");
    parameters.output = directory.path() + "/";
    parameters.name = "run";
    // Runs the job anew over the same output name and returns the bytes, so a difference between
    // the three ways of getting the values shows.
    const auto alignFile = [&] {
        ::testing::internal::CaptureStdout();
        runAlignment(parameters);
        ::testing::internal::GetCapturedStdout();
        return readRequiredFile(directory.file("run.align"));
    };
    const ByteBuffer byIds = alignFile();

    const std::string ids = repositoryFilePath(directory.file("t"), postingIdFileName);
    const std::string index = repositoryIndexPath(directory.file("t"), postingIdFileName);
    {
        RecordFile file;
        file.open(ids, index);
        // Reads every record before the writer opens the same two paths.
        std::vector<ByteBuffer> records;
        for (int32_t r = 0; r < file.recordCount(); ++r) records.push_back(file.readRecord(r));
        RecordFileWriter writer(ids, index);
        for (ByteBuffer& record : records) {
            // Keeps the first 8 bytes and the length of each record and zeroes the rest, so the
            // file can still be opened and read while its ids are wrong.
            for (std::size_t at = 8; at < record.size(); ++at) record[at] = std::byte{0};
            writer.add(record);
        }
        writer.commit();
    }
    EXPECT_EQ(alignFile(), byIds);
    std::filesystem::remove(ids);
    EXPECT_EQ(alignFile(), byIds);
    // The job leaves the dictionary empty after falling back to the texts, too.
    EXPECT_TRUE(tokenDictionary().empty());
}

TEST_F(PropertyAlignmentTest, AlignJobWritesTheFile) {
    writeRepository(directory.file("s"),
                    testing::repositoryWithPredicates(10, {texts("s:c", {"a"})}));
    writeRepository(directory.file("t"),
                    testing::repositoryWithPredicates(10, {texts("t:c", {"a"})}));
    parameters.src = directory.file("s");
    parameters.trg = directory.file("t");
    parameters.output = directory.path() + "/";
    parameters.name = "run";
    ::testing::internal::CaptureStdout();
    runAlignment(parameters);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("s:c\tt:c\nAlignment,run,"), std::string::npos) << out;
    // Entry count, one 20-byte entry, and a list count of zero, as the pair of kind 3 has no list.
    EXPECT_EQ(fileSize(directory.file("run.align")), 4 + 20 + 4);
    EXPECT_TRUE(tokenDictionary().empty());
}

}  // namespace
}  // namespace lodmatch
