#include "filtering/link_filters.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <utility>

#include "base/failure.h"
#include "filtering/filter_job.h"
#include "matching/configuration_file.h"
#include "tests/support/repository_fixture.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/thread_ranks.h"

namespace lodmatch {
namespace {

using Triple = std::tuple<int32_t, int32_t, float>;

struct FilterTest : ::testing::Test {
    testing::TemporaryDirectory directory;
    std::string scores = directory.file("run.score");

    // Layout of a plain score file: a 64-bit count, then 12 bytes per record for source, target
    // and score. Replaces the file left by an earlier call.
    void writeScores(const std::vector<Triple>& records) {
        ByteBuffer bytes;
        appendI64(bytes, static_cast<int64_t>(records.size()));
        for (const auto& [source, target, score] : records) {
            appendI32(bytes, source);
            appendI32(bytes, target);
            appendF32(bytes, score);
        }
        testing::writeBytes(scores, bytes);
    }
    static std::vector<Triple> triples(const std::vector<ScoredPair>& links) {
        std::vector<Triple> out;
        for (const ScoredPair& link : links)
            out.emplace_back(pairSource(link.key), pairTarget(link.key), link.score);
        return out;
    }
};

TEST_F(FilterTest, RatioRuleKeepsMutualBests) {
    // A link needs at least ratio times the better of its source's and its target's best score. At
    // ratio 1, the record 1, 6 fails, as 0.7 is below source 1's best of 0.9. At 0.7 its limit is
    // 0.63 and it stays. A score of 0 is no link even with threshold 0.
    writeScores({{1, 5, 0.9f}, {1, 6, 0.7f}, {2, 6, 0.8f}, {3, 7, 0.0f}});
    EXPECT_EQ(triples(filterByRatio(scores, 1.0f, 0.0f)),
              (std::vector<Triple>{{1, 5, 0.9f}, {2, 6, 0.8f}}));
    EXPECT_EQ(triples(filterByRatio(scores, 0.7f, 0.0f)),
              (std::vector<Triple>{{1, 5, 0.9f}, {1, 6, 0.7f}, {2, 6, 0.8f}}));
    EXPECT_EQ(triples(filterByRatio(scores, 1.0f, 0.85f)), (std::vector<Triple>{{1, 5, 0.9f}}));
    writeScores({{3, 7, 0.0f}});
    EXPECT_TRUE(filterByRatio(scores, 1.0f, 0.0f).empty());
    // Ids far past any real repository are kept apart, not given an array that long.
    const int32_t huge = std::numeric_limits<int32_t>::max();
    // The largest id appears once as a source and once as a target, and the two must not share a
    // best. Record 7, 5 loses to 0.9 on target 5, and 7, huge loses to 0.85 on source 7.
    writeScores({{huge, 5, 0.9f}, {7, huge, 0.8f}, {7, 5, 0.85f}});
    EXPECT_EQ(triples(filterByRatio(scores, 1.0f, 0.0f)), (std::vector<Triple>{{huge, 5, 0.9f}}));
}

// The rule read straight from its definition: every record against the bests of all records.
std::vector<Triple> ratioRuleLinks(const std::vector<Triple>& records, float ratio,
                                   float threshold) {
    std::map<int32_t, float> bestOfSource;
    std::map<int32_t, float> bestOfTarget;
    // The test against zero matters when the threshold is 0 or less, where the second condition
    // alone would let zero scores in.
    const auto eligible = [&](float score) { return score > 0.0f && score >= threshold; };
    for (const auto& [source, target, score] : records) {
        if (!eligible(score)) continue;
        // An absent source reads as 0 through operator[], which is below an eligible score, so the
        // maximum is the score itself the first time.
        bestOfSource.try_emplace(source, score).first->second =
            std::max(bestOfSource[source], score);
        bestOfTarget.try_emplace(target, score).first->second =
            std::max(bestOfTarget[target], score);
    }
    std::vector<Triple> links;
    // Needs a second pass, because a later record can still raise the best that an earlier one is
    // measured against.
    for (const auto& record : records) {
        const auto& [source, target, score] = record;
        // Eligibility is checked again here: with a ratio of 0 or below, the limit is no higher
        // than 0 and would keep out nothing that the threshold should.
        if (eligible(score) &&
            score >= ratio * std::max(bestOfSource[source], bestOfTarget[target]))
            links.push_back(record);
    }
    return links;
}

// Runs of the file read on several threads, and by several ranks, give the rule's links, in
// file order, on a shuffled file and on one in rising score order.
TEST_F(FilterTest, RatioRuleOnThreadsKeepsTheRulesLinks) {
    std::mt19937 generator(7);
    std::uniform_int_distribution<int32_t> id(0, 40);
    std::uniform_int_distribution<int32_t> score(0, 20);
    std::vector<Triple> shuffled;
    for (int i = 0; i < 600; ++i) {
        // A few ids past the array's bound take the table's path.
        const int32_t source =
            i % 97 == 0 ? std::numeric_limits<int32_t>::max() - i : id(generator);
        shuffled.emplace_back(source, id(generator), static_cast<float>(score(generator)) / 20.0f);
    }
    std::vector<Triple> rising;
    for (int i = 0; i < 200000; ++i)
        rising.emplace_back(i % 1000, i % 777, static_cast<float>(i + 1) / 200000.0f);
    for (const std::vector<Triple>& records : {shuffled, rising}) {
        writeScores(records);
        for (const auto& [ratio, threshold] :
             {std::pair{1.0f, 0.0f}, {0.8f, 0.3f}, {0.0f, 0.5f}, {-1.0f, 0.5f}}) {
            const std::vector<Triple> expected = ratioRuleLinks(records, ratio, threshold);
            EXPECT_FALSE(expected.empty());
            for (int32_t threads : {1, 2, 3, 7})
                EXPECT_EQ(triples(filterByRatio(scores, ratio, threshold, threads, 16)), expected)
                    << records.size() << " records, ratio " << ratio << ", " << threads
                    << " threads";
            // Ranks of two threads each: rank 0 returns every link, the others none.
            for (int32_t count : {2, 3}) {
                std::vector<std::vector<Triple>> found(static_cast<std::size_t>(count));
                testing::runAsThreadRanks(count, [&](const RankExchange& ranks) {
                    found[static_cast<std::size_t>(ranks.rank)] =
                        triples(filterByRatio(scores, ratio, threshold, 2, 16, ranks));
                });
                EXPECT_EQ(found[0], expected) << count << " ranks, ratio " << ratio;
                for (int32_t rank = 1; rank < count; ++rank)
                    EXPECT_TRUE(found[static_cast<std::size_t>(rank)].empty());
            }
        }
    }
}

// Links are grouped by source, with scores rising inside a group, unlike the file order of the
// ratio rule. Targets do not compete: target 1 stays with source 2 though source 1 also scored it.
// A source with fewer than k records keeps what it has.
TEST_F(FilterTest, TopKKeepsTheBestPerSourceInAscendingOrder) {
    writeScores(
        {{1, 1, 0.2f}, {1, 2, 0.9f}, {2, 1, 0.4f}, {1, 3, 0.5f}, {1, 4, 0.7f}, {1, 5, 0.7f}});
    // Source 1: 0.2, 0.9, 0.5, 0.7 leave 0.7 and 0.9; the second 0.7 equals the lowest: dropped.
    EXPECT_EQ(triples(filterTopK(scores, 2, 0.0f)),
              (std::vector<Triple>{{1, 4, 0.7f}, {1, 2, 0.9f}, {2, 1, 0.4f}}));
    // A k beyond every list keeps everything eligible, without reserving k places per source.
    EXPECT_EQ(filterTopK(scores, INT32_MAX, 0.0f).size(), 6u);
}

TEST_F(FilterTest, RefusesDetailedAndTruncatedFiles) {
    writeScores({{1, 1, 0.5f}, {2, 2, 0.5f}});
    ByteBuffer bytes = *readWholeFile(scores);
    // The count promises 8 + 2 * 12 = 32 bytes and the file now has 31.
    bytes.pop_back();
    testing::writeBytes(scores, bytes);
    EXPECT_THROW(filterByRatio(scores, 1.0f, 0.0f), Failure);
    // Brings the length back to 32 so that the four bytes appended next are a surplus, not a
    // repair of the cut. The message must say that the file is detailed, which tells this case
    // from truncation.
    bytes.push_back(std::byte{0});
    appendI32(bytes, 0);  // 4 bytes more than 12 per record: a detailed file
    testing::writeBytes(scores, bytes);
    try {
        filterTopK(scores, 1, 0.0f);
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("detailed"), std::string::npos);
    }
    EXPECT_THROW(filterByRatio(directory.file("missing"), 1.0f, 0.0f), Failure);
    EXPECT_THROW(filterByRatio(directory.path(), 1.0f, 0.0f), Failure);  // a directory

    // Counts whose byte size overflows are refused, not multiplied.
    for (const int64_t count : {int64_t{1} << 61, INT64_MAX, int64_t{768614336404564651}}) {
        // The file is 20 bytes long, room for one record, whatever the count claims. The last
        // count is the smallest whose product with 12 exceeds INT64_MAX: it gives
        // 9223372036854775812, four above 2 to the 63rd.
        ByteBuffer damaged;
        appendI64(damaged, count);
        appendI64(damaged, 0);
        appendI32(damaged, 0);
        testing::writeBytes(scores, damaged);
        EXPECT_THROW(filterByRatio(scores, 1.0f, 0.0f), Failure) << count;
    }
}

TEST_F(FilterTest, JobWritesTheResultFileWithTheConfigurationsSettings) {
    writeScores({{12, 3407, 0.875f}, {12, 3408, 0.8f}});
    Configuration configuration = makeConfiguration({});
    configuration.threshold = 0.25f;
    configuration.filteringRatio = 0.9f;
    writeConfiguration(configuration, directory.file("c.config"));
    SystemParameters parameters;
    parameters.score = scores;
    parameters.config = directory.file("c.config");
    parameters.output = directory.path() + "/";
    parameters.name = "run";
    ::testing::internal::CaptureStdout();
    runFiltering(parameters);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nThreshold=0.25\n");
    EXPECT_EQ(testing::readText(directory.file("run.result")), "12\t3407\t0.875\n12\t3408\t0.8\n");
    EXPECT_EQ(readResultFile(directory.file("run.result")).size(), 2u);

    // Given the repositories, the filter sizes its threads by them, even within a budget of one
    // byte; repositories it cannot read leave it as it is. The result is the same either way.
    writeRepository(directory.file("s"), testing::sampleRepository());
    for (const std::string& repository : {directory.file("s"), directory.file("missing")}) {
        SystemParameters sized = parameters;
        sized.src = sized.trg = repository;
        sized.memory = 1;
        sized.thread = 8;
        ::testing::internal::CaptureStdout();
        runFiltering(sized);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::readText(directory.file("run.result")),
                  "12\t3407\t0.875\n12\t3408\t0.8\n")
            << repository;
    }

    parameters.topk = -1;
    EXPECT_THROW(runFiltering(parameters), Failure);
}

TEST_F(FilterTest, ResultFilesReadWholeNumbersOrFail) {
    const std::string result = directory.file("r.result");
    testing::writeText(result, "12\t3407\t0.875\n");
    EXPECT_EQ(readResultFile(result).size(), 1u);
    // Each text starts with a good line, so a reader that stopped quietly at the damage would
    // return one link and go unnoticed. The damaged lines have ids that are no numbers, no score,
    // and a score that is no number. Label files are read more leniently and skip such a short
    // line.
    for (const char* damaged : {"12\t3407\t0.875\nx\ty\t1\n", "12\t3407\t0.875\n1\t2\n",
                                "12\t3407\t0.875\n1\t2\tlots\n"}) {
        testing::writeText(result, damaged);
        EXPECT_THROW(readResultFile(result), Failure) << damaged;
    }
}

}  // namespace
}  // namespace lodmatch
