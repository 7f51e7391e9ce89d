#include "unsupervised/side_exchange.h"

namespace lodmatch {
namespace {

// Parts that each hold the records of a run of subjects, as one array (`Part::*words`) and
// each subject's start in it. The records travel as the arrays and their lengths, whose
// running sums are the starts again.
template <typename Part, typename Words>
Part joinRecords(const RankExchange& ranks, std::vector<Part>& parts, Words Part::*words) {
    Part joined;
    std::vector<int64_t> lengths;
    for (Part& part : parts) {
        (joined.*words).insert((joined.*words).end(), (part.*words).begin(), (part.*words).end());
        for (std::size_t i = 0; i + 1 < part.start.size(); ++i)
            lengths.push_back(part.start[i + 1] - part.start[i]);
        part = Part{};
    }
    joined.*words = joinOverRanks(ranks, std::move(joined.*words), true);
    lengths = joinOverRanks(ranks, std::move(lengths), true);
    joined.start.reserve(lengths.size() + 1);
    for (int64_t length : lengths) joined.start.push_back(joined.start.back() + length);
    return joined;
}

}  // namespace

SubjectKeys joinKeysOverRanks(const RankExchange& ranks, std::vector<SubjectKeys>& mine) {
    return joinRecords(ranks, mine, &SubjectKeys::keys);
}

PreparedPart joinPreparedOverRanks(const RankExchange& ranks, std::vector<PreparedPart>& mine) {
    return joinRecords(ranks, mine, &PreparedPart::words);
}

CodeCounts joinCodeCountsOverRanks(const RankExchange& ranks, const CodeCounts& mine) {
    std::vector<uint64_t> codes;
    std::vector<int32_t> counts;
    codes.reserve(mine.size());
    counts.reserve(mine.size());
    mine.forEach([&](uint64_t code, int32_t subjects) {
        codes.push_back(code);
        counts.push_back(subjects);
    });
    codes = joinOverRanks(ranks, std::move(codes), true);
    counts = joinOverRanks(ranks, std::move(counts), true);
    CodeCounts all;
    all.reserve(mine.size());
    for (std::size_t i = 0; i < codes.size(); ++i) all[codes[i]] += counts[i];
    return all;
}

std::size_t sumOverRanks(const RankExchange& ranks, std::size_t mine) {
    std::size_t sum = 0;
    for (std::size_t figure : joinOverRanks(ranks, std::vector<std::size_t>{mine}, true))
        sum += figure;
    return sum;
}

std::vector<DigitShare> sumOverRanks(const RankExchange& ranks,
                                     const std::vector<DigitShare>& mine) {
    const std::vector<DigitShare> all = joinOverRanks(ranks, mine, true);
    std::vector<DigitShare> sums(mine.size());
    for (std::size_t i = 0; i < all.size(); ++i) sums[i % mine.size()].add(all[i]);
    return sums;
}

}  // namespace lodmatch
