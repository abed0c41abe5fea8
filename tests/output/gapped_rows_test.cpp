/*
 * Tests how an alignment becomes equally long text rows and how the columns of such rows are
 * reordered. The layout cases build members, cells and blocks through the fixture and pass the
 * result to buildGappedRows; the compaction cases skip the alignment and hand plain strings to
 * compactGappedRows, which changes them in place. Both are tables run by parameterised tests, so a
 * new case needs only a new entry.
 */
#include "output/gapped_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/output/alignment_fixture.hpp"

namespace vorn {
namespace {

using test::AlignmentFixture;

std::vector<std::string> texts(const GappedRows& rows) {
    std::vector<std::string> result;
    for (const GappedRow& row : rows.rows) result.push_back(row.text);
    return result;
}

// Strips only '-', the gap character expected in built rows; dots and blanks would stay and fail
// the comparison.
std::string withoutGaps(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return text;
}

// One residue is made per character of letters, so a character's position there is the residue
// index used in LayoutCase::cells.
struct Member {
    const char* name;
    char chainId;
    const char* letters;
};

struct LayoutCase {
    const char* name;
    std::vector<Member> members;
    std::vector<std::vector<int>> cells;     // residue per member and position, -1 for none
    std::vector<std::pair<int, int>> blocks;  // first and last position, in order
    std::vector<std::string> rows;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase; failures then show the case name.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class GappedRowsLayout : public testing::TestWithParam<LayoutCase> {};

// Beside the expected rows: every row has the alignment's length, keeps its member's name, and
// holds all of its member's residues in order once the gaps are taken out.
TEST_P(GappedRowsLayout, PlacesEveryResidueOnceInOrder) {
    const LayoutCase& c = GetParam();
    AlignmentFixture f;
    // Members come first because setCells copies residues out of their structures by index.
    for (const Member& member : c.members) f.addMember(member.name, member.chainId, member.letters);
    f.setCells(c.cells);
    for (const auto& [first, last] : c.blocks) f.addBlock(first, last);
    const GappedRows rows = buildGappedRows(f.alignment());
    EXPECT_EQ(texts(rows), c.rows);
    // Stops the test on a wrong count, since the loop indexes c.members by row.
    ASSERT_EQ(rows.count(), static_cast<int>(c.members.size()));
    for (int m = 0; m < rows.count(); ++m) {
        EXPECT_EQ(rows.rows[m].length(), rows.length());
        EXPECT_EQ(rows.rows[m].name, c.members[m].name);
        EXPECT_EQ(withoutGaps(rows.rows[m].text), c.members[m].letters);
    }
}

// In the second case the cells start at residue 2 of m0 and residue 3 of m1. PQ therefore takes
// columns 0-1, RST columns 2-4, and the shared KLM columns 5-7, giving "PQ---KLM" over "--RSTKLM".
// Unaligned residues of different members never share a column.
const LayoutCase LAYOUT_CASES[] = {
    {"BlockCoveringEveryResidueGivesRowsWithoutGaps",
     {{"1abc:A", 'A', "ACDE"}, {"2xyz:B", 'B', "FGHI"}},
     {{0, 1, 2, 3}, {0, 1, 2, 3}},
     {{0, 3}},
     {"ACDE", "FGHI"}},
    {"UnalignedResiduesBeforeABlockComeMemberAfterMember",
     {{"m0", 'A', "PQKLM"}, {"m1", 'B', "RSTKLM"}},
     {{2, 3, 4}, {3, 4, 5}},
     {{0, 2}},
     {"PQ---KLM", "--RSTKLM"}},
    // One position where member 0 is absent and members 1 and 2 hold E and G.
    {"MembersWithoutCellInABlockAreStillCaughtUpForTheOthers",
     {{"m0", 'A', "AB"}, {"m1", 'B', "CDE"}, {"m2", 'C', "FG"}},
     {{-1}, {2}, {1}},
     {{0, 0}},
     {"AB----", "--CD-E", "----FG"}},
    {"MemberWithoutAnyCellGetsItsResiduesInTheTail",
     {{"m0", 'A', "AC"}, {"m1", 'B', "DE"}},
     {{0, 1}, {-1, -1}},
     {{0, 1}},
     {"AC--", "--DE"}},
    // Blocks [0,1] and [2,3]; m0 has D and E unaligned between them; the tails H and P get a column
    // each. The block [3,2] (first after last) is skipped.
    {"ResiduesBetweenAndAfterBlocksKeepTheirOrderAndEmptyBlocksAreSkipped",
     {{"m0", 'A', "ACDEFGH"}, {"m1", 'B', "KLMNP"}},
     {{0, 1, 4, 5}, {0, 1, 2, 3}},
     {{0, 1}, {3, 2}, {2, 3}},
     {"ACDEFGH-", "KL--MN-P"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, GappedRowsLayout, testing::ValuesIn(LAYOUT_CASES),
                         [](const testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

TEST(GappedRows, MemberWithoutChainHasNoName) {
    AlignmentFixture f;
    f.addMember("m0", 'A', "AC");
    f.setCells({{0, 1}});
    f.addBlock(0, 1);
    // Cleared only after the cells are set and before the rows are built. The letters are held in
    // the structure's residues, so the text survives while the name comes out empty.
    f.structure(0).chain = nullptr;
    const GappedRows rows = buildGappedRows(f.alignment());
    EXPECT_EQ(rows.rows[0].name, "");
    EXPECT_EQ(rows.rows[0].text, "AC");
}

// Both lists hold one string per row, top row first; label becomes part of the test name.
struct CompactionCase {
    const char* label;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

class GappedRowsCompaction : public testing::TestWithParam<CompactionCase> {};

TEST_P(GappedRowsCompaction, MovesColumnsIntoCanonicalOrder) {
    GappedRows rows;
    // The names stay empty because only the texts are compared.
    for (const std::string& text : GetParam().before) rows.rows.push_back({"", text});
    compactGappedRows(rows);
    EXPECT_EQ(texts(rows), GetParam().after);
}

// A column may pass its left neighbour when no row has letters in both, and it does so if the
// first row showing a letter in either has it on the right. In {"-A", "B-"} row 0 shows A on the
// right, so the columns swap. In {"-A", "BC"} row 1 has letters in both, and swapping would turn
// BC into CB. In {"A-C", "BD-"} C passes D but stops at A, giving "AC-" over "B-D". Dots and
// blanks travel with their column unchanged.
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
