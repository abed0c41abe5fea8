#include "output/gapped_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/output/alignment_fixture.hpp"

namespace vorn {
namespace {

using test::AlignmentFixture;

std::vector<std::string> texts(const GappedRows& rows) {
    std::vector<std::string> result;
    for (const GappedRow& row : rows.rows) result.push_back(row.text);
    return result;
}

std::string withoutGaps(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return text;
}

TEST(GappedRows, BlockCoveringEveryResidueGivesRowsWithoutGaps) {
    AlignmentFixture f;
    f.addMember("1abc:A", 'A', "ACDE");
    f.addMember("2xyz:B", 'B', "FGHI");
    f.setCells({{0, 1, 2, 3}, {0, 1, 2, 3}});
    f.addBlock(0, 3);
    const GappedRows rows = buildGappedRows(f.alignment());
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"ACDE", "FGHI"}));
    EXPECT_EQ(rows.rows[0].name, "1abc:A");
    EXPECT_EQ(rows.rows[1].name, "2xyz:B");
}

TEST(GappedRows, UnalignedResiduesBeforeABlockComeMemberAfterMember) {
    AlignmentFixture f;
    f.addMember("m0", 'A', "PQKLM");
    f.addMember("m1", 'B', "RSTKLM");
    f.setCells({{2, 3, 4}, {3, 4, 5}});
    f.addBlock(0, 2);
    EXPECT_EQ(texts(buildGappedRows(f.alignment())), (std::vector<std::string>{"PQ---KLM", "--RSTKLM"}));
}

TEST(GappedRows, MembersWithoutCellInABlockAreStillCaughtUpForTheOthers) {
    // One position where member 0 is absent and members 1 and 2 hold E and G.
    AlignmentFixture f;
    f.addMember("m0", 'A', "AB");
    f.addMember("m1", 'B', "CDE");
    f.addMember("m2", 'C', "FG");
    f.setCells({{-1}, {2}, {1}});
    f.addBlock(0, 0);
    EXPECT_EQ(texts(buildGappedRows(f.alignment())), (std::vector<std::string>{"AB----", "--CD-E", "----FG"}));
}

TEST(GappedRows, MemberWithoutAnyCellGetsItsResiduesInTheTail) {
    AlignmentFixture f;
    f.addMember("m0", 'A', "AC");
    f.addMember("m1", 'B', "DE");
    f.setCells({{0, 1}, {-1, -1}});
    f.addBlock(0, 1);
    EXPECT_EQ(texts(buildGappedRows(f.alignment())), (std::vector<std::string>{"AC--", "--DE"}));
}

TEST(GappedRows, ResiduesBetweenAndAfterBlocksKeepTheirOrderAndEmptyBlocksAreSkipped) {
    AlignmentFixture f;
    f.addMember("m0", 'A', "ACDEFGH");
    f.addMember("m1", 'B', "KLMNP");
    // Blocks [0,1] and [2,3]; m0 has D and E unaligned between them; the tails H and P get a column each.
    f.setCells({{0, 1, 4, 5}, {0, 1, 2, 3}});
    f.addBlock(0, 1);
    f.addBlock(3, 2);  // first after last: skipped
    f.addBlock(2, 3);
    const GappedRows rows = buildGappedRows(f.alignment());
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"ACDEFGH-", "KL--MN-P"}));
    for (int m = 0; m < rows.count(); ++m) {
        EXPECT_EQ(rows.rows[m].length(), rows.length());
    }
    EXPECT_EQ(withoutGaps(rows.rows[0].text), "ACDEFGH");
    EXPECT_EQ(withoutGaps(rows.rows[1].text), "KLMNP");
}

TEST(GappedRows, MemberWithoutChainHasNoName) {
    AlignmentFixture f;
    f.addMember("m0", 'A', "AC");
    f.setCells({{0, 1}});
    f.addBlock(0, 1);
    f.structure(0).chain = nullptr;
    const GappedRows rows = buildGappedRows(f.alignment());
    EXPECT_EQ(rows.rows[0].name, "");
    EXPECT_EQ(rows.rows[0].text, "AC");
}

struct CompactionCase {
    const char* label;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

class GappedRowsCompaction : public testing::TestWithParam<CompactionCase> {};

TEST_P(GappedRowsCompaction, MovesColumnsIntoCanonicalOrder) {
    GappedRows rows;
    for (const std::string& text : GetParam().before) rows.rows.push_back({"", text});
    compactGappedRows(rows);
    EXPECT_EQ(texts(rows), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GappedRowsCompaction,
    testing::Values(CompactionCase{"SwapsLetterOfLaterRowLeft", {"-A", "B-"}, {"A-", "-B"}},
                    CompactionCase{"KeepsCanonicalOrder", {"A-", "-B"}, {"A-", "-B"}},
                    CompactionCase{"MovesAColumnSeveralPlaces", {"--A", "B--"}, {"A--", "-B-"}},
                    CompactionCase{"StopsAtAClash", {"-A", "BC"}, {"-A", "BC"}},
                    CompactionCase{"FirstRowWithALetterAtTheLeftStops", {"A-C", "BD-"}, {"AC-", "B-D"}},
                    CompactionCase{"FirstShowingRowDecides", {"-A-", "B--", "--C"}, {"A--", "-B-", "--C"}},
                    CompactionCase{"DotsAndBlanksAreGaps", {".A", "B "}, {"A.", " B"}},
                    CompactionCase{"SingleColumnStays", {"A", "-"}, {"A", "-"}}),
    [](const testing::TestParamInfo<CompactionCase>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace vorn
