#include "unsupervised/comparison_plan.h"

#include <gtest/gtest.h>

#include "repository/data_source.h"
#include "repository/repository_info.h"
#include "tests/support/temporary_directory.h"
#include "unsupervised/fellegi_sunter.h"

namespace lodmatch {
namespace {

SPOEntry textsOf(int32_t predicate, const std::vector<std::string>& values) {
    SPOEntry entry;
    entry.strings[predicate] = values;
    return entry;
}

TEST(ComparisonPlan, NumbersCompareByRelativeDifference) {
    PlannedComparison price;
    price.measure = AutoMeasure::number;
    const MeasureContext context;
    struct Case {
        std::string source, target;
        float value;
    };
    const std::vector<Case> cases = {
        {"$1,299.00", "1299", 1.0f}, {"100", "90", 0.9f},     {"0", "0", 1.0f},
        {"-5", "5", 0.0f},           {"2.5e3", "2500", 1.0f}, {"n/a", "12", -1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(
            evaluatePlanned(price, context, 0, textsOf(0, {c.source}), 0, textsOf(0, {c.target})),
            c.value, 1e-6)
            << c.source << " / " << c.target;
    }
    // A side without the predicate cannot be compared.
    EXPECT_EQ(evaluatePlanned(price, context, 0, SPOEntry{}, 0, textsOf(0, {"1"})), -1.0f);
    EXPECT_EQ(levelOf(AutoMeasure::number, -1.0f), missingLevel);
    EXPECT_EQ(levelOf(AutoMeasure::number, 1.0f), 0);
    EXPECT_EQ(levelOf(AutoMeasure::number, 0.0f), levelCount(AutoMeasure::number) - 1);
}

TEST(ComparisonPlan, CodesAndLinkedNodesCompareAsWholes) {
    PlannedComparison code;
    code.measure = AutoMeasure::code;
    PlannedComparison links;
    links.measure = AutoMeasure::exact;
    const MeasureContext context;
    auto value = [&](const PlannedComparison& comparison, std::vector<std::string> a,
                     std::vector<std::string> b) {
        return evaluatePlanned(comparison, context, 0, textsOf(0, a), 0, textsOf(0, b));
    };
    EXPECT_EQ(value(code, {"19690505"}, {"19690505"}), 1.0f);
    EXPECT_LT(value(code, {"19690505"}, {"19690506"}), 1.0f);  // near as a number, not equal
    EXPECT_GT(value(code, {"19690505"}, {"19690506"}), 0.8f);
    EXPECT_EQ(value(links, {"http://a/X"}, {"http://a/x "}), 1.0f);
    EXPECT_FLOAT_EQ(value(links, {"f1", "f2", "f3"}, {"f2", "f3", "f4"}), 0.5f);
}

// A code counts as shared when either side holds it outside the short texts compared by name
// or code: two phone numbers have their own comparison, a model number in one side's title
// and the other's model column has none.
TEST(ComparisonPlan, SharedCodesLeaveShortComparedTextsToTheirComparison) {
    const std::vector<std::string> texts = {"", "5551234", "kdl37xbr6", "sony", "8800"};
    constexpr int32_t phone = 0;  // compared as a short text
    constexpr int32_t title = 1;
    const auto keys = [&](std::vector<int32_t> phoneTokens, std::vector<int32_t> titleTokens) {
        SPOEntry entry;
        if (!phoneTokens.empty()) entry.tokenLists[phone] = {phoneTokens};
        if (!titleTokens.empty()) entry.tokenLists[title] = {titleTokens};
        return codeKeys(entry, {phone, title}, {phone}, TokenKeyTable(texts));
    };
    CodeCounts targetCounts;
    for (const uint64_t key : keys({1}, {2, 4})) targetCounts[codeOfKey(key)] = 1;
    targetCounts[codeOfKey(keys({}, {4})[0])] = 50;  // 8800: common
    struct Case {
        std::vector<int32_t> sourcePhone, sourceTitle, targetPhone, targetTitle;
        float value;
    };
    for (const Case& c : std::vector<Case>{
             {{1}, {3}, {1}, {3}, 0.0f},      // the phones only: their comparison counts them
             {{}, {2}, {2}, {}, 1.0f},        // title against model column
             {{}, {3, 2}, {}, {2, 3}, 1.0f},  // both titles
             {{1}, {1}, {1}, {}, 1.0f},       // the source has it in its title as well
             {{}, {4}, {}, {4}, 0.5f},        // shared, but common
             {{1}, {}, {}, {2}, 0.0f},        // codes that differ
             {{}, {3}, {1}, {}, -1.0f},       // a side without codes
         }) {
        EXPECT_EQ(sharedCodeScore(keys(c.sourcePhone, c.sourceTitle),
                                  keys(c.targetPhone, c.targetTitle), targetCounts),
                  c.value)
            << c.sourcePhone.size() << c.sourceTitle.size() << c.targetPhone.size()
            << c.targetTitle.size();
    }
}

// Columns of equal name pair up first, whatever the alignment ranks higher; numbers on one
// side and text on the other compare as numbers.
TEST(ComparisonPlan, ColumnsOfEqualNamePairFirst) {
    auto profile = [](int32_t id, std::string name, int32_t kind, float length) {
        PredicateProfile p;
        p.id = id;
        p.name = std::move(name);
        p.kind = kind;
        p.length = length;
        return p;
    };
    const std::vector<PredicateProfile> sources = {profile(0, "urn:a:title", 0, 40),
                                                   profile(1, "urn:a:Price", 0, 7)};
    const std::vector<PredicateProfile> targets = {profile(0, "urn:b:price", 2, 5),
                                                   profile(1, "urn:b:title", 0, 45),
                                                   profile(2, "urn:b:text", 0, 300)};
    const std::vector<AlignmentEntry> alignment = {{0, 2, 0, 1, 9.0f}, {0, 1, 0, 1, 2.0f}};
    const std::vector<PlannedComparison> plan = planComparisons(alignment, sources, targets);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].targetPredicate, 1);
    EXPECT_EQ(plan[0].measure, AutoMeasure::tokenCosine);
    EXPECT_EQ(plan[1].sourcePredicate, 1);
    EXPECT_EQ(plan[1].measure, AutoMeasure::number);
}

PlannedComparison textComparison(int32_t predicate, float length, float sourceCoverage,
                                 float targetCoverage) {
    PlannedComparison comparison;
    comparison.sourcePredicate = comparison.targetPredicate = predicate;
    comparison.kind = valueKindTokens;
    comparison.measure =
        length >= longTextCharacters ? AutoMeasure::tokenCosine : AutoMeasure::name;
    comparison.sourceLength = comparison.targetLength = length;
    comparison.sourceCoverage = sourceCoverage;
    comparison.targetCoverage = targetCoverage;
    return comparison;
}

// Short texts are pooled only when one side lacks one of them; long texts never are.
TEST(ComparisonPlan, ShortTextsPoolWhenOneSideLacksOne) {
    constexpr int32_t title = 0, maker = 1, description = 2, price = 3;
    PlannedComparison number = textComparison(price, 5, 1.0f, 0.1f);
    number.kind = valueKindNumber;
    number.measure = AutoMeasure::number;
    struct Case {
        std::vector<PlannedComparison> plan;
        std::vector<int32_t> pooled;  // empty: no pooled comparison
    };
    for (const Case& c : std::vector<Case>{
             {{textComparison(title, 40, 1, 1), textComparison(maker, 13, 1, 0.07f),
               textComparison(description, 900, 0.9f, 0.9f), number},
              {title, maker}},
             {{textComparison(title, 40, 1, 1), textComparison(maker, 13, 0.07f, 1)},
              {title, maker}},
             {{textComparison(title, 40, 1, 1), textComparison(maker, 13, 0.95f, 0.7f), number},
              {}},  // every short text held on both sides, the number lacking on one
             {{textComparison(title, 40, 1, 1), textComparison(description, 900, 1, 0.1f)},
              {}},                                         // only a long text lacking
             {{textComparison(maker, 13, 1, 0.07f)}, {}},  // nothing to pool with
         }) {
        const std::optional<PlannedComparison> pooled = pooledShortTexts(c.plan);
        ASSERT_EQ(pooled.has_value(), !c.pooled.empty()) << c.plan.size();
        if (!pooled) continue;
        EXPECT_EQ(pooled->measure, AutoMeasure::shortTexts);
        EXPECT_EQ(pooled->sourcePredicates, c.pooled);
        EXPECT_EQ(pooled->targetPredicates, c.pooled);
    }
}

// The maker one side keeps apart and the other names in its title meet in the pooled texts,
// so the offer naming the maker scores above the one that only shares the product's words.
TEST(ComparisonPlan, PooledShortTextsMeetAcrossPredicates) {
    constexpr int32_t title = 0, maker = 1;
    enum Token : int32_t { family = 1, tree, deluxe, encore, software };
    testing::TemporaryDirectory directory;
    writeRepositoryInfo(directory.path(), {1, 0, 0, 0, 2});
    DataSource sides(directory.path());
    for (int32_t token = family; token <= software; ++token) sides.idfTable[token] = 1.0f;
    const MeasureContext context{&sides, &sides};
    PlannedComparison pooled;
    pooled.measure = AutoMeasure::shortTexts;
    pooled.sourcePredicates = pooled.targetPredicates = {title, maker};
    SPOEntry source;
    source.tokenLists[title] = {{family, tree}};
    source.tokenLists[maker] = {{encore, software}};
    SPOEntry namesMaker;  // no maker of its own
    namesMaker.tokenLists[title] = {{encore, software, family, tree}};
    SPOEntry otherEdition;
    otherEdition.tokenLists[title] = {{family, tree, deluxe}};
    const float withMaker = evaluatePlanned(pooled, context, 0, source, 0, namesMaker);
    EXPECT_FLOAT_EQ(withMaker, 1.0f);
    EXPECT_LT(evaluatePlanned(pooled, context, 0, source, 1, otherEdition), withMaker);
    EXPECT_EQ(evaluatePlanned(pooled, context, 0, source, 2, SPOEntry{}), -1.0f);
}

}  // namespace
}  // namespace lodmatch
