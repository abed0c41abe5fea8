/*
 * Checks applying, composing and multiplying rigid transforms, with matrices written out by hand
 * or drawn from a generator local to the test. Identity and small integer matrices are compared
 * exactly, since their products and sums bring no rounding, while chained random motions get a
 * tolerance.
 */
#include "geom/transform.hpp"

#include <gtest/gtest.h>

#include "tests/geom/random_geometry.hpp"

namespace vorn {
namespace {

TEST(Transform, IdentityLeavesPointsAndComposesAsNeutral) {
    test::Random random(11);
    const Transform b = random.rigidMotion(20);
    const Vec3 p{1.5, -2.25, 3.125};
    const Vec3 q = transformApply(identityTransform, p);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_EQ(q.z, p.z);
    EXPECT_EQ(test::maxDifference(transformCompose(identityTransform, b), b), 0.0);
    EXPECT_EQ(test::maxDifference(transformCompose(b, identityTransform), b), 0.0);
}

TEST(Transform, ApplyMovesByRotationThenTranslation) {
    // A quarter turn about z followed by a shift: (1, 2, 3) -> (-2, 1, 3) + (10, 20, 30).
    const Transform t = {{{0, -1, 0, 10}, {1, 0, 0, 20}, {0, 0, 1, 30}}};
    // Row 0 gives 0*1 - 1*2 + 0*3 + 10 = 8 and row 1 gives 1 + 20 = 21. Shifting before turning
    // would give (-22, 11, 33), so x and y tell the two orders apart.
    const Vec3 q = transformApply(t, {1, 2, 3});
    EXPECT_EQ(q.x, 8);
    EXPECT_EQ(q.y, 21);
    EXPECT_EQ(q.z, 33);
}

TEST(Transform, ComposeAppliesSecondThenFirst) {
    test::Random random(12);
    for (int trial = 0; trial < 50; ++trial) {
        const Transform a = random.rigidMotion(30);
        const Transform b = random.rigidMotion(30);
        const Transform c = transformCompose(a, b);
        const Vec3 p = random.point(25);
        const Vec3 expected = transformApply(a, transformApply(b, p));
        const Vec3 got = transformApply(c, p);
        // Composing first and applying twice round in different places, hence the tolerance.
        EXPECT_NEAR(got.x, expected.x, 1e-12);
        EXPECT_NEAR(got.y, expected.y, 1e-12);
        EXPECT_NEAR(got.z, expected.z, 1e-12);
    }
}

TEST(Transform, RotationMultiplyIgnoresTranslations) {
    // Quarter turns about z and about x; their product is independent of the translation columns.
    const Transform a = {{{0, -1, 0, 5}, {1, 0, 0, 6}, {0, 0, 1, 7}}};
    const Transform b = {{{1, 0, 0, -3}, {0, 0, -1, 4}, {0, 1, 0, 9}}};
    // Row 0 of a is (0, -1, 0), so row 0 of the product is minus row 1 of b: (0, 0, 1).
    const Transform c = rotationMultiply(a, b);
    const Transform expected = {{{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}}};
    EXPECT_EQ(test::maxDifference(c, expected, false), 0.0);
}

}  // namespace
}  // namespace vorn
