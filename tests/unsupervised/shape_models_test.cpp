#include "unsupervised/shape_models.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lodmatch {
namespace {

// Two kinds of source, each with ten candidates, its true partner (target = source id) first.
// Comparisons: 0 read by both kinds, 1 only by the majority, 2 only by the minority.
// - The majority (people, 400 sources) is told by comparison 1. Comparison 0 (a name that the
//   people of one family share) agrees for half of their non-matches and never for a match.
// - The minority (courses, 60 sources) is told by comparison 0 (the course name); comparison 2
//   (the department) agrees for every match and for three non-matches in ten.
struct TwoKinds {
    static constexpr int32_t people = 400;
    static constexpr int32_t courses = 60;
    std::vector<PairKey> candidates;
    LevelMatrix levels{3, {}};

    TwoKinds() {
        for (int32_t source = 0; source < people + courses; ++source) {
            for (int32_t k = 0; k < 10; ++k) {
                const bool match = k == 0;
                candidates.push_back(makePairKey(source, match ? source : 1000 + source * 10 + k));
                if (source >= people) {
                    levels.levels.push_back(match ? 0 : 1);
                    levels.levels.push_back(missingLevel);
                    levels.levels.push_back(match || (source + k) % 10 < 3 ? 0 : 1);
                } else {
                    levels.levels.push_back(!match && k % 2 == 0 ? 0 : 1);
                    levels.levels.push_back(match ? 0 : 1);
                    levels.levels.push_back(missingLevel);
                }
            }
        }
    }

    // Sources whose true partner outweighs each of their other candidates.
    int32_t partnersFirst(const std::vector<double>& weights, int32_t from, int32_t to) const {
        int32_t count = 0;
        for (int32_t source = from; source < to; ++source) {
            const std::size_t first = static_cast<std::size_t>(source) * 10;
            bool best = true;
            for (std::size_t k = 1; k < 10; ++k) best = best && weights[first] > weights[first + k];
            count += best;
        }
        return count;
    }
};

TEST(ShapeModels, AMinorityKindGetsAModelOfItsOwn) {
    const TwoKinds data;
    // Random pairs: people (names rarely shared) and a few courses.
    LevelMatrix random{3, {}};
    for (int32_t i = 0; i < 2000; ++i) {
        const bool course = i % 10 == 0;
        random.levels.push_back(i % 40 == 1 ? 0 : 1);
        random.levels.push_back(course ? missingLevel : 1);
        random.levels.push_back(course ? (i % 30 < 9 ? 0 : 1) : missingLevel);
    }
    const std::vector<int32_t> levelCounts = {2, 2, 2};
    const int32_t subjects = TwoKinds::people + TwoKinds::courses;

    // One model over both kinds learns comparison 0 from the people, for whom agreeing there
    // never means a match, and so gives it no weight: each course's partner ties with its
    // other candidates.
    const ShapeModels pooled =
        fitShapeModels(levelCounts, data.candidates, data.levels, random, subjects, 5000, false);
    EXPECT_TRUE(pooled.shapes.empty());
    const std::vector<double> pooledWeights = shapeWeights(pooled, data.levels);
    EXPECT_EQ(data.partnersFirst(pooledWeights, 0, TwoKinds::people), TwoKinds::people);
    EXPECT_LT(data.partnersFirst(pooledWeights, TwoKinds::people, subjects), TwoKinds::courses / 2);

    // By shape, each kind gets a model of its own, and the courses' partners come first too.
    const ShapeModels byShape =
        fitShapeModels(levelCounts, data.candidates, data.levels, random, subjects, 5000, true);
    ASSERT_EQ(byShape.shapes.size(), 2u);
    const std::vector<double> weights = shapeWeights(byShape, data.levels);
    // Fitted beside the pooled model on a second thread, and weighed on two, the weights are
    // the same.
    const ShapeModels onTwo =
        fitShapeModels(levelCounts, data.candidates, data.levels, random, subjects, 5000, true, 2);
    EXPECT_EQ(shapeWeights(onTwo, data.levels, 2), weights);
    EXPECT_EQ(data.partnersFirst(weights, 0, TwoKinds::people), TwoKinds::people);
    EXPECT_EQ(data.partnersFirst(weights, TwoKinds::people, subjects), TwoKinds::courses);
    for (const ShapeModel& shape : byShape.shapes) {
        const bool ofCourses = shape.comparisons == std::vector<int32_t>{0, 2};
        EXPECT_EQ(shape.candidates, ofCourses ? 600u : 4000u);
    }
    // Expressed on the pooled prior, a course's partner is a likely match.
    const double prior = std::log2(byShape.pooled.lambda / (1.0 - byShape.pooled.lambda));
    const std::size_t firstCourse = static_cast<std::size_t>(TwoKinds::people) * 10;
    EXPECT_GT(prior + weights[firstCourse], 0.0);
}

}  // namespace
}  // namespace lodmatch
