#include "geom/statistics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vorn {
namespace {

// Phi(z) from the library's complementary error function: an independent oracle.
double referenceCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// ---- normalCdf ----

struct KnownValue {
    double z;
    double phi;  // from printed tables of the standard normal distribution
};

TEST(NormalCdf, MatchesTabulatedValues) {
    const KnownValue known[] = {
        {-8, 6.22096057427178e-16}, {-6, 9.865876450376946e-10}, {-4, 3.167124183311996e-05},
        {-3, 0.0013498980316300946}, {-1.959963984540054, 0.025}, {-1, 0.15865525393145707},
        {-0.5, 0.3085375387259869}, {0.25, 0.5987063256829237}, {1, 0.8413447460685429},
        {1.6448536269514722, 0.95}, {2.5, 0.9937903346742238}, {5, 0.9999997133484281},
    };
    for (const KnownValue& k : known) EXPECT_NEAR(normalCdf(k.z), k.phi, 1e-9) << "z = " << k.z;
}

TEST(NormalCdf, WithinOneInTenMillionAcrossMinusEightToEight) {
    double worst = 0;
    for (int i = -800; i <= 800; ++i) {
        const double z = i / 100.0;
        worst = std::fmax(worst, std::fabs(normalCdf(z) - referenceCdf(z)));
    }
    EXPECT_LT(worst, 1e-7);
}

TEST(NormalCdf, IsOneHalfAtZeroAndSymmetric) {
    EXPECT_EQ(normalCdf(0.0), 0.5);
    EXPECT_EQ(normalCdf(-0.0), 0.5);
    for (int i = 1; i <= 400; ++i) {
        const double z = i * 0.0371;
        EXPECT_NEAR(normalCdf(-z) + normalCdf(z), 1.0, 1e-15) << "z = " << z;
    }
}

TEST(NormalCdf, FarTailIsClampedAtZeroAndOne) {
    // The integrated area exceeds one half by round-off far out; the result must still lie in
    // [0, 1], and the arguments below come out exactly 0 (and 1 mirrored).
    for (double z : {-12.0, -20.0, -38.0, -100.0}) {
        EXPECT_EQ(normalCdf(z), 0.0) << "z = " << z;
        EXPECT_EQ(normalCdf(-z), 1.0) << "z = " << -z;
    }
    double previous = 0;
    for (int i = -4000; i <= 4000; ++i) {
        const double z = i / 100.0;
        const double p = normalCdf(z);
        ASSERT_GE(p, 0.0) << "z = " << z;
        ASSERT_LE(p, 1.0) << "z = " << z;
        // Far out the tolerance of the integration decides the last digits, so allow round-off.
        EXPECT_GE(p, previous - 1e-12) << "z = " << z;
        previous = p;
    }
}

// ---- alignmentRmsd ----

// An alignment of the given members; each member's cells at every position, absent where the
// point is missing (a NaN x marks a missing cell).
struct Fixture {
    std::vector<AlignedStructure> structures;
    MultipleAlignment alignment;

    explicit Fixture(const std::vector<std::vector<Vec3>>& members) : structures(members.size()) {
        for (std::size_t m = 0; m < members.size(); ++m) {
            structures[m].inputIndex = static_cast<int>(m);
            alignment.members.push_back(&structures[m]);
            AlignmentRow row;
            row.weight = 1.0 / static_cast<double>(members.size());
            for (std::size_t p = 0; p < members[m].size(); ++p) {
                AlignedResidue cell;
                cell.residueIndex = static_cast<int>(p);
                if (!std::isnan(members[m][p].x)) {
                    cell.ca = members[m][p];
                    cell.present = 1;
                }
                row.cells.push_back(cell);
            }
            alignment.rows.push_back(row);
        }
        alignment.positionCount = members.empty() ? 0 : static_cast<int>(members[0].size());
    }
};

const Vec3 missing = {std::nan(""), 0, 0};

TEST(AlignmentRmsd, IsTheRootOfTheMeanOverPositionsOfTheMeanPairDistance) {
    // Members A, B, C over three positions. Squared pair distances A-B, A-C, B-C:
    // position 0: 25, 0, 25 (mean 50/3); position 1: 4, 0, 4 (8/3); position 2: 1, 9, 10 (20/3).
    Fixture f({{{0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
               {{3, 4, 0}, {1, 1, 3}, {1, 0, 0}},
               {{0, 0, 0}, {1, 1, 1}, {0, 3, 0}}});
    const double expected = std::sqrt((50.0 / 3 + 8.0 / 3 + 20.0 / 3) / 3);
    f.alignment.coreRmsd = -1;
    EXPECT_DOUBLE_EQ(alignmentRmsd(f.alignment), expected);
    EXPECT_DOUBLE_EQ(f.alignment.coreRmsd, expected);
}

TEST(AlignmentRmsd, UsesTheCellsNotTheStructuresAndIgnoresWeights) {
    Fixture f({{{0, 0, 0}, {0, 0, 0}}, {{2, 0, 0}, {0, 0, 4}}});
    // The structures' own residues are elsewhere: only the cells count.
    for (AlignedStructure& s : f.structures) s.residues.resize(2);
    f.structures[1].residues[0].ca = {100, 0, 0};
    f.alignment.rows[0].weight = 0.9;
    f.alignment.rows[1].weight = 0.1;
    EXPECT_DOUBLE_EQ(alignmentRmsd(f.alignment), std::sqrt((4.0 + 16.0) / 2));
}

TEST(AlignmentRmsd, CountsOnlyPairsOfPresentCells) {
    // Position 1 has C absent: only A-B counts there (squared 36).
    Fixture f({{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {6, 0, 0}}, {{0, 0, 3}, missing}});
    // Position 0: A-B 0, A-C 9, B-C 9, mean 6.
    EXPECT_DOUBLE_EQ(alignmentRmsd(f.alignment), std::sqrt((6.0 + 36.0) / 2));
}

TEST(AlignmentRmsd, EdgesGiveZeroOrLeaveOutPositionsWithoutPairs) {
    {
        Fixture single({{{1, 2, 3}, {4, 5, 6}}});
        single.alignment.coreRmsd = 7;
        EXPECT_EQ(alignmentRmsd(single.alignment), 0.0);
        EXPECT_EQ(single.alignment.coreRmsd, 0.0);
    }
    {
        // Two members, nothing aligned: 0, never NaN.
        Fixture empty({{}, {}});
        empty.alignment.coreRmsd = 7;
        EXPECT_EQ(alignmentRmsd(empty.alignment), 0.0);
        EXPECT_EQ(empty.alignment.coreRmsd, 0.0);
    }
    {
        // Position 1 has a single present cell and position 2 none: both are left out of the mean.
        Fixture partial({{{0, 0, 0}, {9, 9, 9}, missing}, {{0, 0, 2}, missing, missing}});
        EXPECT_DOUBLE_EQ(alignmentRmsd(partial.alignment), 2.0);
    }
    {
        Fixture none({{{0, 0, 0}, missing}, {missing, {5, 5, 5}}});
        EXPECT_EQ(alignmentRmsd(none.alignment), 0.0);
    }
}

// ---- alignmentPValue ----

TEST(AlignmentPValue, TwoMembersOverOneHundredPositionsAtTwoAngstrom) {
    Fixture f({std::vector<Vec3>(100), std::vector<Vec3>(100)});
    f.alignment.coreRmsd = 2.0;
    const double p = alignmentPValue(f.alignment);
    // z = (2.0 - 15.5 + 1.6018) / 2.13065 = -5.5843, Phi(z) = 1.17318e-8. The integration stops
    // at 16 panels, when two estimates agree to 1e-8, and is then 5e-11 above: the report shows
    // that value.
    EXPECT_NEAR(p, referenceCdf((2.0 - 0.155 * 100 + 1.6018) / 2.13065), 1e-10);
    char text[32];
    std::snprintf(text, sizeof text, "%0.4e", p);
    EXPECT_EQ(std::string(text), "1.1782e-08");
}

TEST(AlignmentPValue, ReadsTheStoredCoreRmsdAndThePositionCount) {
    // The cells are identical, but the stored RMSD is what counts.
    Fixture f({std::vector<Vec3>(40), std::vector<Vec3>(40)});
    f.alignment.coreRmsd = 3.5;
    EXPECT_NEAR(alignmentPValue(f.alignment), referenceCdf((3.5 - 0.155 * 40 + 1.6018) / 2.13065), 1e-9);
    // Lower RMSD over the same positions, or more positions at the same RMSD: less likely by chance.
    const double base = alignmentPValue(f.alignment);
    f.alignment.coreRmsd = 2.5;
    EXPECT_LT(alignmentPValue(f.alignment), base);
    f.alignment.coreRmsd = 3.5;
    f.alignment.positionCount = 60;
    EXPECT_LT(alignmentPValue(f.alignment), base);
}

TEST(AlignmentPValue, EdgesStayProbabilities) {
    struct Edge {
        const char* what;
        std::vector<std::vector<Vec3>> members;
    };
    const std::vector<Edge> edges = {
        {"nothing aligned", {{}, {}}},
        {"one member", {std::vector<Vec3>(30)}},
        {"one position", {{{0, 0, 0}}, {{3, 0, 0}}}},
        {"long alignment", {std::vector<Vec3>(5000), std::vector<Vec3>(5000)}},
    };
    for (const Edge& edge : edges) {
        Fixture f(edge.members);
        const double rmsd = alignmentRmsd(f.alignment);
        const double z = (rmsd - 0.155 * f.alignment.positionCount + 1.6018) / 2.13065;
        const double p = alignmentPValue(f.alignment);
        EXPECT_NEAR(p, referenceCdf(z), 1e-7) << edge.what;
        EXPECT_GE(p, 0.0) << edge.what;
        EXPECT_LE(p, 1.0) << edge.what;
    }
    // No core at all: z = 1.6018 / 2.13065, P = Phi(0.7518) = 0.7739.
    Fixture empty({{}, {}});
    alignmentRmsd(empty.alignment);
    EXPECT_NEAR(alignmentPValue(empty.alignment), 0.7739111292203129, 1e-8);
    // Five thousand identical positions lie far below any random pair: exactly 0.
    Fixture big({std::vector<Vec3>(5000), std::vector<Vec3>(5000)});
    alignmentRmsd(big.alignment);
    EXPECT_EQ(alignmentPValue(big.alignment), 0.0);
}

}  // namespace
}  // namespace vorn
