#include "unsupervised/prepared_values.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lodmatch {
namespace {

// Five subjects with codes (predicate 0), amounts (1), linked nodes (2) and names (3), some
// missing, some with several values.
struct Subjects {
    std::vector<std::string> texts = {"ritz", "carlton", "restaurant", "atlanta", "cafe"};
    std::vector<SPOEntry> entries = std::vector<SPOEntry>(5);
    std::vector<std::vector<uint64_t>> codes = {{3, 9}, {}, {9}, {1, 2, 3}, {}};
    std::vector<PreparedTable> tables = {{AutoMeasure::code, 0},
                                         {AutoMeasure::number, 1},
                                         {AutoMeasure::exact, 2},
                                         {AutoMeasure::name, 3},
                                         {AutoMeasure::sharedCode, -1}};

    Subjects() {
        entries[0].strings[0] = {"KDL-37XBR6"};
        entries[1].strings[0] = {"kdl37xbr6", "x-1"};
        entries[3].strings[0] = {"--"};
        entries[0].strings[1] = {"$1,299.00"};
        entries[2].strings[1] = {"1299", "n/a"};
        entries[3].strings[1] = {"12"};
        entries[0].strings[2] = {"http://a/X"};
        entries[1].strings[2] = {"http://a/x ", "http://a/y"};
        entries[4].strings[2] = {"f1", "f2", "f1"};
        entries[0].tokenLists[3] = {{0, 1, 2}};
        entries[1].tokenLists[3] = {{2, 0, 1, 3}, {4}};
        entries[2].tokenLists[3] = {{}};
        entries[3].tokenLists[3] = {{4, 77}};
    }

    // Prepared in parts that end before the given subjects.
    PreparedValues prepare(const std::vector<std::size_t>& cuts) const {
        std::vector<PreparedPart> parts(1);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (std::find(cuts.begin(), cuts.end(), i) != cuts.end()) parts.emplace_back();
            appendPrepared(parts.back(), tables, entries[i], codes[i], texts);
        }
        return joinPrepared(tables, parts);
    }
};

std::vector<std::vector<int32_t>> namePoints(const PreparedValues& values, std::size_t i,
                                             bool& present) {
    std::vector<NameView> views;
    std::vector<int32_t> points;
    present = readNames(values, i, 3, views, points);
    std::vector<std::vector<int32_t>> out;
    for (const NameView& view : views) {
        out.emplace_back(view.joined.begin(), view.joined.end());
        for (auto token : view.tokens) out.emplace_back(token.begin(), token.end());
        out.emplace_back();  // ends the value
    }
    return out;
}

// Subjects prepared in several parts (as threads prepare them) read back exactly as when
// prepared in one, and as one subject prepared on its own.
TEST(PreparedValues, PartsReadAsOne) {
    const Subjects subjects;
    const PreparedValues one = subjects.prepare({});
    const PreparedValues split = subjects.prepare({1, 3, 4});
    for (std::size_t s = 0; s < 5; ++s) {
        for (std::size_t t = 0; t < 5; ++t) {
            for (std::size_t table = 0; table < 3; ++table) {
                const float expected = comparePrepared(
                    prepareOne(subjects.tables[table], subjects.entries[s], subjects.texts), 0,
                    prepareOne(subjects.tables[table], subjects.entries[t], subjects.texts), 0, 0);
                EXPECT_EQ(comparePrepared(one, s, one, t, table), expected) << s << t << table;
                EXPECT_EQ(comparePrepared(split, s, split, t, table), expected) << s << t << table;
            }
        }
        bool presentOne = false;
        bool presentSplit = false;
        EXPECT_EQ(namePoints(one, s, presentOne), namePoints(split, s, presentSplit)) << s;
        EXPECT_EQ(presentOne, presentSplit);
        EXPECT_EQ(presentOne, subjects.entries[s].tokenLists.contains(3));
        std::vector<uint64_t> codes;
        readCodes(split, s, 4, codes);
        EXPECT_EQ(codes, subjects.codes[s]);
    }
}

TEST(PreparedValues, MeasuresOfPreparedValues) {
    const Subjects subjects;
    const PreparedValues values = subjects.prepare({2});
    const auto value = [&](std::size_t s, std::size_t t, std::size_t table) {
        return comparePrepared(values, s, values, t, table);
    };
    EXPECT_EQ(value(0, 1, 0), 1.0f);   // codes equal without case and punctuation
    EXPECT_EQ(value(0, 3, 0), -1.0f);  // "--" holds no letter or digit
    EXPECT_EQ(value(0, 2, 0), -1.0f);  // subject 2 has no code
    EXPECT_EQ(value(0, 2, 1), 1.0f);   // $1,299.00 is 1299; "n/a" is no amount
    EXPECT_NEAR(value(2, 3, 1), 12.0 / 1299.0, 1e-6);
    EXPECT_EQ(value(0, 1, 2), 0.5f);  // {x} against {x, y}, case and blanks ignored
    EXPECT_EQ(value(4, 4, 2), 1.0f);  // repeats count once
    EXPECT_EQ(value(3, 4, 2), -1.0f);
    bool present = false;
    // Ids without a text are left out of a name; an empty value is still a value.
    const auto names = namePoints(values, 3, present);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], (std::vector<int32_t>{'c', 'a', 'f', 'e'}));
    EXPECT_EQ(namePoints(values, 2, present).size(), 2u);
    EXPECT_TRUE(present);
    EXPECT_TRUE(namePoints(values, 4, present).empty());
    EXPECT_FALSE(present);
}

}  // namespace
}  // namespace lodmatch
