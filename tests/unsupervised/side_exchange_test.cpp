#include "unsupervised/side_exchange.h"

#include <gtest/gtest.h>

#include "tests/support/thread_ranks.h"

namespace lodmatch {
namespace {

SubjectKeys keysOf(const std::vector<std::vector<uint64_t>>& subjects) {
    SubjectKeys keys;
    for (const auto& subjectKeys : subjects) keys.add(subjectKeys);
    return keys;
}

// Three ranks, the second with no subjects, each with its subjects in two threads' parts (one
// subject without keys): every rank gets every subject's keys in order, and the summed counts.
TEST(SideExchange, RanksGetEverySubjectInOrderAndTheSums) {
    const std::vector<std::vector<std::vector<uint64_t>>> subjects = {
        {{1, 2}, {}, {3}}, {}, {{4}, {5, 6, 7}}};
    std::vector<SubjectKeys> joined(3);
    std::vector<CodeCounts> counts(3);
    std::vector<std::size_t> sums(3);
    testing::runAsThreadRanks(3, [&](const RankExchange& ranks) {
        const auto& mine = subjects[static_cast<std::size_t>(ranks.rank)];
        const std::size_t half = mine.size() / 2;
        std::vector<SubjectKeys> parts = {
            keysOf({mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(half)}),
            keysOf({mine.begin() + static_cast<std::ptrdiff_t>(half), mine.end()})};
        const auto r = static_cast<std::size_t>(ranks.rank);
        joined[r] = joinKeysOverRanks(ranks, parts);
        CodeCounts mineCounts;
        mineCounts[7] = ranks.rank + 1;
        if (ranks.rank == 2) mineCounts[9] = 4;
        counts[r] = joinCodeCountsOverRanks(ranks, mineCounts);
        sums[r] = sumOverRanks(ranks, static_cast<std::size_t>(10 * ranks.rank));
    });
    const SubjectKeys whole = keysOf({{1, 2}, {}, {3}, {4}, {5, 6, 7}});
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(joined[r].start, whole.start) << "rank " << r;
        EXPECT_TRUE(std::equal(joined[r].keys.begin(), joined[r].keys.end(), whole.keys.begin(),
                               whole.keys.end()));
        EXPECT_EQ(counts[r].size(), 2u);
        EXPECT_EQ(counts[r][7], 6);
        EXPECT_EQ(counts[r][9], 4);
        EXPECT_EQ(sums[r], 30u);
    }
}

}  // namespace
}  // namespace lodmatch
