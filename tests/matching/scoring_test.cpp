/*
 * Runs the whole matching job on generated repositories and checks the score files it leaves. A
 * block file names the pairs, the configuration names the comparisons, and runMatching writes a
 * record for each pair it takes, plain with one score or detailed with the values and the weight.
 * Many checks compare two runs, because settings for threads, buffer, memory or shares must not
 * change a score. The last part damages score files by hand and gives the job bad settings.
 */
#include "matching/scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "alignment/alignment_file.h"
#include "base/failure.h"
#include "blocking/block_file.h"
#include "matching/configuration_file.h"
#include "matching/matching_job.h"
#include "matching/score_file.h"
#include "matching/source_passes.h"
#include "repository/token_dictionary.h"
#include "tests/support/capture_output.h"
#include "tests/support/corruption_sweep.h"
#include "tests/support/repository_fixture.h"
#include "tests/support/temporary_directory.h"

namespace lodmatch {
namespace {

// A new object is built for each test, so changes to parameters do not reach the next one. Thread
// count, buffer, detail and memory stay at their defaults until a test sets them.
struct ScoringTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    SystemParameters parameters;

    // Two synthetic repositories of 300 subjects, every source-target pair a candidate
    // (90,000 pairs), and a configuration of four comparisons.
    void SetUp() override {
        writeRepository(directory.file("s"), testing::syntheticRepository(300, 1));
        writeRepository(directory.file("t"), testing::syntheticRepository(300, 2));
        writeAlignmentFile(directory.file("a.align"),
                           {{{0, 0, 0, 0, 1.0f}, {1, 1, 1, 0, 1.0f}}, {{}}});
        std::vector<PairKey> keys;
        // Targets outside, sources inside: the pair (s, t) stands at index s + 300 * t, which a
        // later test uses to look records up.
        for (int32_t t = 0; t < 300; ++t) {
            for (int32_t s = 0; s < 300; ++s) keys.push_back(makePairKey(s, t));
        }
        writeBlockFile(directory.file("all.block"), keys);
        Configuration configuration =
            makeConfiguration({{0, 0, 9}, {0, 0, 6}, {0, 0, 3}, {1, 1, 1}});
        configuration.kind = kindFromCode(3);  // averaged and weighted
        writeConfiguration(configuration, directory.file("c.config"));
        parameters.src = directory.file("s");
        parameters.trg = directory.file("t");
        parameters.align = directory.file("a.align");
        parameters.block = directory.file("all.block");
        parameters.config = directory.file("c.config");
        // The job puts the run name straight after this prefix, so the slash has to be part of it.
        parameters.output = directory.path() + "/";
    }

    // Runs the job under a name, which also names the score file, and returns what it printed.
    // Using a name twice replaces the earlier file.
    std::string match(const std::string& name) {
        parameters.name = name;
        return testing::capturedOutput([&] { runMatching(parameters); });
    }
};

TEST_F(ScoringTest, SameFileForAnyThreadCountAndBatchSize) {
    parameters.thread = 1;
    const std::string out = match("one");
    EXPECT_NE(out.find("Number of similarity functions:4\n"), std::string::npos);
    EXPECT_NE(out.find("Matching,one,"), std::string::npos);
    // An 8-byte count, then 12 bytes a pair: source, target and score.
    EXPECT_EQ(fileSize(directory.file("one.score")), 8 + 12 * 90000);
    const ByteBuffer reference = *readWholeFile(directory.file("one.score"));
    for (int32_t threads : {2, 3, 16, 100000}) {  // far more threads than pairs: capped
        for (int32_t buffer : {1, 50000}) {
            parameters.thread = threads;
            parameters.buffer = buffer;
            match("many");
            EXPECT_EQ(*readWholeFile(directory.file("many.score")), reference)
                << threads << " threads, buffer " << buffer;
        }
    }
    // The dictionary is reached without naming a job, so tokens left in it would carry over into
    // the next run.
    EXPECT_TRUE(tokenDictionary().empty());
}

TEST_F(ScoringTest, DetailedRecordsCarryTheFeatureValuesAndWeight) {
    Configuration configuration;
    readConfiguration(parameters.config, configuration);
    // Comparisons 0 and 2 are left out but keep their places in the record with a filler 0. That
    // is not the -1 of a missing value, and a 0 counts in an average, so such a file suits only
    // configurations within these features.
    configuration.features = {1, 3};
    writeConfiguration(configuration, parameters.config);
    parameters.detail = 1;
    parameters.thread = 2;
    match("rich");
    const std::vector<ScoreEntryEx> records = readScoreList(directory.file("rich.score"));
    ASSERT_EQ(records.size(), 90000u);
    // A record takes 32 bytes: source, target, weight and value count at 4 each, then four floats.
    EXPECT_EQ(fileSize(directory.file("rich.score")), 8 + 32 * 90000);
    for (const ScoreEntryEx& record : records) {
        ASSERT_EQ(record.values.size(), 4u);
        EXPECT_EQ(record.values[0], 0.0f);
        EXPECT_EQ(record.values[2], 0.0f);
        EXPECT_GE(record.values[3], 0.0f);  // ReverseDifference of the years
        // The weight depends on the target alone and repeats every 20: target 0 gives 0, target 19
        // gives ln 20 / ln 50, about 0.77, and target 20 gives 0 again. The comparison is exact,
        // so this must stay float arithmetic.
        const float weight =
            std::log(static_cast<float>(record.target % 20) + 1.0f) / std::log(50.0f);
        EXPECT_EQ(record.weight, weight);
    }
    EXPECT_EQ(records[1].source, 1);
    EXPECT_EQ(records[1].target, 0);

    // The record length follows the comparisons, not the features: a repeated feature (or
    // more features than comparisons) leaves no zero bytes at the end of the file.
    for (const std::vector<int32_t>& features :
         {std::vector<int32_t>{1, 1, 3, 3, 3, 3}, std::vector<int32_t>{2}}) {
        configuration.features = features;
        writeConfiguration(configuration, parameters.config);
        match("repeat");
        // Sized by the features, a record would have 40 bytes for six of them and 20 for one.
        EXPECT_EQ(fileSize(directory.file("repeat.score")), 8 + 32 * 90000);
        EXPECT_EQ(readScoreList(directory.file("repeat.score")).size(), 90000u);
    }
}

// The fast plain path and the detailed values, combined by the same configuration, must agree
// bit for bit: learning judges configurations on detailed files that match then applies.
TEST_F(ScoringTest, PlainScoresAreTheDetailedValuesCombined) {
    Configuration configuration;
    readConfiguration(parameters.config, configuration);
    parameters.thread = 2;
    match("plain");
    parameters.detail = 1;
    match("rich");
    const std::vector<ScoreEntryEx> detailed = readScoreList(directory.file("rich.score"));
    std::vector<ScoreEntry> plain;
    PlainScoreReader(directory.file("plain.score")).forEach([&](const ScoreEntry& record) {
        plain.push_back(record);
    });
    ASSERT_EQ(plain.size(), detailed.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(plain[i].source, detailed[i].source);
        ASSERT_EQ(plain[i].target, detailed[i].target);
        const float combined = scoreEntry(configuration, detailed[i]);
        // Comparing bytes also tells 0 from -0, which == would not. ASSERT ends the test at the
        // first difference, where 90,000 pairs could each print one.
        ASSERT_EQ(std::memcmp(&plain[i].score, &combined, sizeof(float)), 0)
            << i << ": " << plain[i].score << " vs " << combined;
    }
}

// Block files from elsewhere need not be ordered, and a damaged one may name subjects that
// have no record: those score as subjects without values, the others as in an ordered file.
TEST_F(ScoringTest, PairsInAnyOrderAndIdsWithoutARecord) {
    parameters.detail = 1;
    parameters.thread = 2;
    match("reference");
    const std::vector<ScoreEntryEx> reference = readScoreList(directory.file("reference.score"));
    // The pair (3, 250) stands twice and must give two records. 300 is the first id past the end,
    // and the INT32 limits lie far outside on both sides.
    const std::vector<std::pair<int32_t, int32_t>> pairs = {
        {3, 250}, {7, 2}, {-1, 5}, {5, 300}, {299, INT32_MAX}, {8, 2}, {3, 250}, {INT32_MIN, -7}};
    std::vector<PairKey> keys;
    for (const auto& [s, t] : pairs) keys.push_back(makePairKey(s, t));
    writeBlockFile(directory.file("odd.block"), keys);
    parameters.block = directory.file("odd.block");
    match("odd");
    const std::vector<ScoreEntryEx> records = readScoreList(directory.file("odd.score"));
    ASSERT_EQ(records.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto [s, t] = pairs[i];
        EXPECT_EQ(records[i].source, s);
        EXPECT_EQ(records[i].target, t);
        const bool sourceHasRecord = s >= 0 && s < 300;
        const bool targetHasRecord = t >= 0 && t < 300;
        if (sourceHasRecord && targetHasRecord) {
            // (3, 250) is looked up at 3 + 300 * 250 = 75003.
            const ScoreEntryEx& expected = reference[static_cast<std::size_t>(s + 300 * t)];
            EXPECT_EQ(records[i].values, expected.values) << i;
            EXPECT_EQ(records[i].weight, expected.weight) << i;
            continue;
        }
        // One side without a record is enough to leave the four values at -1.
        EXPECT_EQ(records[i].values, std::vector<float>(4, -1.0f)) << i;
        // The weight needs no source: (-1, 5) still gets ln 6 / ln 50, about 0.46, while (5, 300)
        // gets 0.
        const float weight =
            targetHasRecord ? std::log(static_cast<float>(t % 20) + 1.0f) / std::log(50.0f) : 0.0f;
        EXPECT_EQ(records[i].weight, weight) << i;
    }
}

// A memory budget too small for every source entry scores in passes over source ranges: the
// same file, plain or detailed, on the map and the flat path, for a share of the block file
// too and for pairs in any order with ids that have no record; no pass file is left behind.
TEST_F(ScoringTest, PassesWithinATinyBudgetWriteTheSameFile) {
    std::vector<PairKey> odd;
    for (const auto& [s, t] : std::vector<std::pair<int32_t, int32_t>>{
             {3, 250}, {299, 2}, {-1, 5}, {150, 300}, {0, INT32_MAX}, {8, 2}, {INT32_MIN, -7}}) {
        odd.push_back(makePairKey(s, t));
    }
    writeBlockFile(directory.file("odd.block"), odd);
    Configuration configuration;
    readConfiguration(parameters.config, configuration);
    parameters.thread = 2;
    // A directory of its own, since the score files go to the output directory and the last check
    // wants this one empty.
    parameters.temp = directory.path() + "/passes/";
    std::filesystem::create_directories(parameters.temp);
    const auto run = [&](const std::string& name, const Shard& shard) {
        parameters.name = name;
        return testing::capturedOutput([&] { runMatching(parameters, shard); });
    };
    for (const std::vector<int32_t>& features : {std::vector<int32_t>{0, 1, 2, 3}, {0, 1}}) {
        configuration.features = features;  // maps of values, then flat entries
        writeConfiguration(configuration, parameters.config);
        for (int32_t detail : {0, 1}) {
            for (const char* block : {"all.block", "odd.block"}) {
                for (const Shard& shard : {Shard{}, Shard{1, 3}}) {
                    parameters.detail = detail;
                    parameters.block = directory.file(block);
                    parameters.memory = int64_t{2} << 30;
                    run("whole", shard);
                    parameters.memory = 1;
                    const std::string out = run("passes", shard);
                    const std::string what = std::to_string(features.size()) + " features, " +
                                             block + ", detail " + std::to_string(detail) +
                                             ", share " + std::to_string(shard.index);
                    // Without this check the comparison could pass on two ordinary runs. The
                    // number is 64 even for a block file of seven pairs and for a share.
                    EXPECT_NE(out.find("Scoring in 64 passes"), std::string::npos) << what;
                    EXPECT_EQ(*readWholeFile(directory.file("passes.score")),
                              *readWholeFile(directory.file("whole.score")))
                        << what;
                }
            }
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(parameters.temp));
}

// A share of a split run scores, of a contiguous range of the block file's pairs, those whose
// source lies in its range of sources (the first source range also takes ids below 0, the last
// ids beyond the repository), in block order; up to 4 shares split the sources alone, more form
// a grid; together they hold each pair's whole-run record exactly once.
TEST_F(ScoringTest, SharesSplitPairsAndSourcesAndTogetherHoldEveryPair) {
    // Five targets by eight sources make 40 different pairs, so the position found for a key is
    // unique. Some ids on both sides have no record.
    std::vector<PairKey> keys;
    for (int32_t t : {-3, 0, 7, 299, 300}) {
        for (int32_t s : {-2, 0, 99, 100, 150, 299, 300, INT32_MAX})
            keys.push_back(makePairKey(s, t));
    }
    // The search by std::lower_bound below needs key order, and a position in keys is then also
    // the pair's position in the block file.
    std::sort(keys.begin(), keys.end());
    writeBlockFile(directory.file("ids.block"), keys);
    parameters.block = directory.file("ids.block");
    parameters.detail = 1;
    match("whole");
    const std::vector<ScoreEntryEx> whole = readScoreList(directory.file("whole.score"));
    const auto keyOf = [](const ScoreEntryEx& r) { return makePairKey(r.source, r.target); };
    const auto byPair = [&](const ScoreEntryEx& a, const ScoreEntryEx& b) {
        return keyOf(a) < keyOf(b);
    };
    // K: source ranges of the grid.
    for (const auto& [count, sourceRanges] :
         std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {4, 4}, {7, 7}, {12, 4}, {16, 4}}) {
        // 12 shares are 4 source ranges times 3 ranges of pairs, 16 are 4 times 4, and 7, being
        // prime, stays a plain split of the sources.
        std::vector<ScoreEntryEx> together;
        for (int32_t index = 0; index < count; ++index) {
            const Shard shard{index, count};
            const MatchShare share = matchShare(shard, static_cast<int64_t>(keys.size()), 300);
            EXPECT_EQ(share.sourceRanges, sourceRanges) << count;
            parameters.name = "share";
            testing::capturedOutput([&] { runMatching(parameters, shard); });
            const std::vector<ScoreEntryEx> records = readScoreList(directory.file("share.score"));
            EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), byPair)) << index;
            for (const ScoreEntryEx& record : records) {
                const auto at = std::lower_bound(keys.begin(), keys.end(), keyOf(record));
                EXPECT_TRUE(share.pairs.contains(at - keys.begin())) << index << " of " << count;
                // Shares run through the source ranges first: of 12, shares 0, 4 and 8 have the
                // first range and 3, 7 and 11 the last.
                const bool firstRange = index % sourceRanges == 0;
                const bool lastRange = index % sourceRanges == sourceRanges - 1;
                EXPECT_TRUE(share.sources.contains(record.source) &&
                            (record.source >= 0 || firstRange) &&
                            (record.source < 300 || lastRange))
                    << record.source << " in share " << index << " of " << count;
                together.push_back(record);
            }
        }
        std::sort(together.begin(), together.end(), byPair);
        // Equal sizes and equal keys after sorting rule out both a lost pair and one scored by two
        // shares. The whole run needs no sort because its block file is already in key order.
        ASSERT_EQ(together.size(), whole.size()) << count;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(keyOf(together[i]), keyOf(whole[i]));
            EXPECT_EQ(together[i].values, whole[i].values);
            EXPECT_EQ(together[i].weight, whole[i].weight);
        }
    }
}

TEST(ScoreFiles, EveryCutAndDamagedCountFails) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("s.score");
    // Count at 0, then two records of 24 bytes: the first has its value count at 20 and its values
    // at 24, the second its value count at 44.
    ByteBuffer detailed;
    appendI64(detailed, 2);
    appendDetailedRecord(detailed, {0, 0, 0.5f, {0.25f, 1.0f}});
    appendDetailedRecord(detailed, {1, 2, 0.75f, {0.0f, 0.5f}});
    auto readDetailed = [](const std::string& p) { readScoreList(p); };
    testing::expectEveryTruncationFails(path, detailed, readDetailed);
    testing::expectCorruptionFails(path, detailed, 0, int64_t{3}, readDetailed, "count 3");
    testing::expectCorruptionFails(path, detailed, 0, INT64_MAX, readDetailed, "huge count");
    testing::expectCorruptionFails(path, detailed, 20, int32_t{-1}, readDetailed, "value count -1");
    // 2^30 values of 4 bytes are 2^32 bytes, which is 0 in 32-bit arithmetic.
    testing::expectCorruptionFails(path, detailed, 20, int32_t{1 << 30}, readDetailed,
                                   "huge value count");
    // The first record holds 2 values, and the records of a file must agree.
    testing::expectCorruptionFails(path, detailed, 44, int32_t{1}, readDetailed,
                                   "differing value counts");

    ByteBuffer plain;
    appendI64(plain, 2);
    for (int i = 0; i < 2; ++i) {
        appendI32(plain, i);
        appendI32(plain, i);
        appendF32(plain, 0.5f);
    }
    // Opening and reading are both run, since damage may show at either step.
    auto readPlain = [](const std::string& p) {
        PlainScoreReader(p).forEach([](const ScoreEntry&) {});
    };
    testing::expectEveryTruncationFails(path, plain, readPlain);
    // Times 12 this is 2^64 - 4, which wraps to -4 in 64 bits, so a size check by plain
    // multiplication would be misled.
    testing::expectCorruptionFails(path, plain, 0, INT64_MAX / 6, readPlain,
                                   "count overflowing x12");
}

TEST_F(ScoringTest, EmptyBlockFileGivesAnEmptyScoreFile) {
    writeBlockFile(directory.file("empty.block"), std::vector<PairKey>{});
    parameters.block = directory.file("empty.block");
    // No pair still means a finished job: its Matching line is printed and the file holds the
    // count alone.
    const std::string out = match("empty");
    EXPECT_NE(out.find("Matching,empty,"), std::string::npos);
    EXPECT_EQ(fileSize(directory.file("empty.score")), 8);
}

TEST_F(ScoringTest, BadSettingsAndInputsStopTheJob) {
    parameters.thread = 0;
    // EXPECT_THROW cannot look at the exit code, so the exception is caught here; ADD_FAILURE
    // covers a run that does not throw.
    try {
        match("x");
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.exitCode(), exitUsageError);
    }
    // Make the thread count valid again, so that the missing file is what stops the run.
    parameters.thread = 1;
    parameters.config = directory.file("missing.config");
    EXPECT_THROW(match("x"), Failure);
    parameters.config = directory.file("c.config");
    parameters.block = directory.file("missing.block");
    EXPECT_THROW(match("x"), Failure);
    // Three failed runs under this name must leave no score file that could pass for a result.
    EXPECT_FALSE(fileExists(directory.file("x.score")));
}

}  // namespace
}  // namespace lodmatch
