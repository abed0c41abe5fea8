// The quick pair estimate: what it credits (identical and moved copies, near and far relatives), the
// chains it cannot score, and the matrix of all pairs for any number of threads.
#include "align/pair_estimate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/align/alignment_fixtures.hpp"
#include "tests/align/synthetic_chains.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

double estimateOf(const AlignedStructure& a, const AlignedStructure& b) {
    EstimateWorkspace workspace;
    return pairEstimate(estimateProfileCreate(a), estimateProfileCreate(b), workspace);
}

// The points moved by a small deterministic wobble of up to `amplitude` Angstrom per coordinate.
std::vector<Vec3> wobbled(const std::vector<Vec3>& points, double amplitude) {
    std::vector<Vec3> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double k = static_cast<double>(i);
        out.push_back(points[i] + amplitude * Vec3{std::sin(1.7 * k), std::cos(2.3 * k), std::sin(0.9 * k + 1)});
    }
    return out;
}

// An identical chain matches every C-alpha at distance 0 and keeps every neighbour distance: the
// estimate is 1 per C-alpha for the distance plus 1 per C-alpha for the neighbours, less the
// neighbours missing near the two ends of the match (4 + 3 + 2 + 1 of the 8 per end).
TEST(PairEstimate, IdenticalAndRigidlyMovedCopiesScoreTheWholeChain) {
    const std::vector<Vec3> points = test::randomWalkTrace(60, 7);
    const double expected = 60.0 + (60.0 - 2 * (4 + 3 + 2 + 1) / 8.0);
    const AlignedStructure a = test::traceOfPoints(points, 0);
    EXPECT_NEAR(estimateOf(a, a), expected, 1e-9);
    const AlignedStructure moved =
        test::traceOfPoints(test::moved(test::rigidMotion(0.3, -0.5, 0.81, 127.0, 40, -12, 7), points), 1);
    EXPECT_NEAR(estimateOf(a, moved), expected, 1e-6);
    EXPECT_NEAR(estimateOf(moved, a), expected, 1e-6);
}

// A relative that differs more scores less, and an unrelated chain less still; a copy with half
// cut off scores what an identical chain of that half would.
TEST(PairEstimate, OrdersRelativesByHowCloseTheyAre) {
    const std::vector<Vec3> points = test::randomWalkTrace(80, 11);
    const AlignedStructure a = test::traceOfPoints(points, 0);
    const double near = estimateOf(a, test::traceOfPoints(wobbled(points, 0.3), 1));
    const double far = estimateOf(a, test::traceOfPoints(wobbled(points, 1.5), 2));
    const double unrelated = estimateOf(a, test::traceOfPoints(test::randomWalkTrace(80, 12345), 3));
    const std::vector<Vec3> half(points.begin(), points.begin() + 40);
    const double cut = estimateOf(a, test::traceOfPoints(half, 4));
    EXPECT_GT(near, far);
    EXPECT_GT(far, unrelated);
    EXPECT_NEAR(cut, 40.0 + (40.0 - 2 * (4 + 3 + 2 + 1) / 8.0), 1e-6);
}

// Real chains: each cytochrome c is closer to another cytochrome than to any zinc finger.
TEST(PairEstimate, RealFamiliesScoreAboveUnrelatedChains) {
    std::vector<AlignedStructure> cytochromes;
    for (const char* name : {"cyt/d1cih__.pdb.gz", "cyt/d1crj__.pdb.gz", "cyt/d1yeb__.pdb.gz"}) {
        cytochromes.push_back(test::traceOfFile(test::dataPath(name), 0));
    }
    std::vector<AlignedStructure> fingers;
    for (const char* name : {"zf/1ard.pdb", "zf/1zaa1.pdb"}) fingers.push_back(test::traceOfFile(test::dataPath(name), 0));
    for (std::size_t i = 0; i < cytochromes.size(); ++i) {
        double worstRelative = 1e9;
        for (std::size_t j = 0; j < cytochromes.size(); ++j) {
            if (j != i) worstRelative = std::min(worstRelative, estimateOf(cytochromes[i], cytochromes[j]));
        }
        for (const AlignedStructure& finger : fingers) EXPECT_GT(worstRelative, estimateOf(cytochromes[i], finger)) << i;
    }
}

// Only C-alphas count: residues without one are left out, and a chain with fewer than five scores 0.
TEST(PairEstimate, ChainsWithFewerThanFiveCalphasScoreZero) {
    const AlignedStructure full = test::traceOfPoints(test::helixPoints(30), 0);
    EXPECT_EQ(estimateOf(full, test::traceOfPoints(test::helixPoints(4), 1)), 0.0);
    EXPECT_EQ(estimateOf(test::traceOfPoints({}, 1), full), 0.0);
    AlignedStructure gappy = test::traceOfPoints(test::helixPoints(8), 2);
    for (int i : {1, 3, 5, 7}) gappy.residues[i] = AlignedResidue{Vec3{}, 0, i, 'X'};
    EXPECT_EQ(estimateProfileCreate(gappy).trace.size(), 4u);
    EXPECT_EQ(estimateOf(gappy, full), 0.0);
    EXPECT_GT(estimateOf(test::traceOfPoints(test::helixPoints(5), 3), full), 0.0);
}

TEST(PairEstimate, AllPairsHoldTheSameValuesForAnyThreadCount) {
    std::vector<EstimateProfile> profiles;
    for (unsigned seed = 1; seed <= 7; ++seed) {
        profiles.push_back(estimateProfileCreate(test::traceOfPoints(test::randomWalkTrace(30 + 5 * seed, seed), 0)));
    }
    const int count = static_cast<int>(profiles.size());
    std::vector<float> single;
    std::vector<long long> shown;
    estimateAllPairs(profiles, single, 1, [&](long long done) { shown.push_back(done); });
    ASSERT_EQ(single.size(), static_cast<std::size_t>(count * count));
    EstimateWorkspace workspace;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            const float value = single[static_cast<std::size_t>(i) * count + j];
            if (j < i) {
                EXPECT_EQ(value, static_cast<float>(pairEstimate(profiles[i], profiles[j], workspace))) << i << "," << j;
            } else {
                EXPECT_EQ(value, 0.0f) << i << "," << j;
            }
        }
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), count * (count - 1) / 2);
    for (std::size_t k = 1; k < shown.size(); ++k) EXPECT_GT(shown[k], shown[k - 1]);

    for (const int threads : {2, 8}) {
        std::vector<float> several;
        long long last = 0;
        estimateAllPairs(profiles, several, threads, [&](long long done) { last = done; });
        EXPECT_EQ(several, single) << threads;
        EXPECT_EQ(last, count * (count - 1) / 2) << threads;
    }
}

}  // namespace
}  // namespace vorn
