/*
 * Checks the plain-text alignment report by building small alignments in memory, writing them to a
 * temporary file and comparing the text read back. Members go into an AlignmentFixture first, then
 * the cell table, where -1 marks a gap, then blocks given as inclusive column ranges; score fields
 * are set directly on the alignment just before writing. Tests that look at the text go through
 * one helper that also checks the writer's return value of 1. One case compares with a stored
 * golden file, another spells out the whole text, and the rest search for single lines.
 */
#include "output/text_report.hpp"

#include <gtest/gtest.h>

#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::AlignmentFixture;

// The return value is checked with EXPECT because ASSERT can't be used in a function that returns
// a value. The file is read while the temporary directory still exists, so callers get a string
// that doesn't depend on it.
std::string reportOf(const MultipleAlignment& alignment, int referenceIndex) {
    test::TempDir dir;
    const std::string path = dir.file("out.txt");
    EXPECT_EQ(writeReport(path, alignment, referenceIndex), 1);
    return test::readFile(path);
}

TEST(TextReport, ThreeMemberReportMatchesGolden) {
    AlignmentFixture f;
    test::buildThreeMemberAlignment(f);
    test::expectGolden(reportOf(f.alignment(), 0), "three_members.txt");
}

TEST(TextReport, LinesEndWithLastShownResidueOrTheChainsFirst) {
    // 2xyz:B is absent from the only block, so its first 60 columns are gaps; 1abc:A's 60th residue
    // carries the insertion code A.
    AlignmentFixture f;
    // Sixty-two residues give one full line of 60 columns and a second line with the last two.
    // Member 0 starts at number 40, so index 59 is number 99, shown as 99A, and index 61 is number
    // 101.
    std::string letters;
    for (int i = 0; i < 62; ++i) letters += "ACDEFGHIKL"[i % 10];
    f.addMember("1abc:A", 'A', letters, 40);
    f.addMember("2xyz:B", 'B', "KLM", 7);
    f.chain(0).residues[59].insertionCode = 'A';
    std::vector<std::vector<int>> cells(2);
    for (int p = 0; p < 62; ++p) {
        cells[0].push_back(p);
        // Member 1 is a gap in all 62 columns, so no position counts as core. Its three residues
        // appear after the block instead, which widens the second line to five columns: two
        // aligned residues and three gaps for member 0, two gaps and KLM for member 1.
        cells[1].push_back(-1);
    }
    f.setCells(cells);
    f.addBlock(0, 61);
    f.chainGuideTree();
    f.alignment().score = -12.5;
    // A value below half of the last printed digit, so the report shows 0.000.
    f.alignment().coreRmsd = 0.0004;
    f.alignment().pValue = 0.3;
    const std::string expected = "(1abc:A, 2xyz:B)\n"
                                 "Core Residues: 0\n"
                                 "Core RMSD: 0.000\n"
                                 "Raw Score: -12.500\n"
                                 "P-value: 0.3000\n"
                                 "Reference structure: 2xyz:B\n\n"
                                 "1abc:A   " + letters.substr(0, 60) + "    99A (A)\n"
                                 "2xyz:B   " + std::string(60, '-') + "     7  (B)\n"
                                 "\n"
                                 "1abc:A   " + letters.substr(60) + "---   101  (A)\n"
                                 "2xyz:B   --KLM     9  (B)\n"
                                 "\n";
    EXPECT_EQ(reportOf(f.alignment(), 1), expected);
}

struct PValueCase {
    const char* label;
    int members;
    double pValue;
    const char* line;  // nullptr: no P-value line
};

// Runs the same check once per PValueCase, with the case label as the test name's suffix.
class TextReportPValue : public testing::TestWithParam<PValueCase> {};

TEST_P(TextReportPValue, ChoosesTheLineByValueAndMemberCount) {
    AlignmentFixture f;
    std::vector<std::vector<int>> cells;
    // Members are identical two-residue chains, so the P-value and the member count are what
    // differs between cases.
    for (int m = 0; m < GetParam().members; ++m) {
        f.addMember("c" + std::to_string(m), 'A', "AC");
        cells.push_back({0, 1});
    }
    f.setCells(cells);
    f.addBlock(0, 1);
    f.chainGuideTree();
    f.alignment().pValue = GetParam().pValue;
    const std::string report = reportOf(f.alignment(), 0);
    const std::size_t at = report.find("P-value: ");
    // A null line means the text "P-value: " must not occur anywhere in the report.
    if (!GetParam().line) {
        EXPECT_EQ(at, std::string::npos) << report;
    } else {
        ASSERT_NE(at, std::string::npos) << report;
        // Cuts from the start of the label up to the next newline, so trailing characters on the
        // line would make the comparison fail.
        EXPECT_EQ(report.substr(at, report.find('\n', at) - at), GetParam().line);
        // The line sits between the raw score and the reference structure.
        EXPECT_NE(report.find(std::string("Raw Score: 0.000\n") + GetParam().line + "\nReference structure: c0\n\n"),
                  std::string::npos);
    }
}

// The limit itself, 0.01, is still printed with four decimals, while 0.004 and zero use exponent
// form. A negative value drops the line, and so does a third member even with the 0.3 that two
// members would show.
INSTANTIATE_TEST_SUITE_P(Cases, TextReportPValue,
                         testing::Values(PValueCase{"Plain", 2, 0.3, "P-value: 0.3000"},
                                         PValueCase{"AtTheLimit", 2, 0.01, "P-value: 0.0100"},
                                         PValueCase{"Exponent", 2, 0.004, "P-value: 4.0000e-03"},
                                         PValueCase{"BentZero", 2, 0.0, "P-value: 0.0000e+00"},
                                         PValueCase{"Negative", 2, -1.0, nullptr},
                                         PValueCase{"ThreeMembers", 3, 0.3, nullptr}),
                         [](const testing::TestParamInfo<PValueCase>& param) { return std::string(param.param.label); });

TEST(TextReport, CoreCountsOnlyPositionsWhereEveryMemberIsPresent) {
    AlignmentFixture f;
    f.addMember("a", 'A', "ACDE");
    f.addMember("b", 'B', "ACDE");
    // Column 1 is a gap in member b. The first block adds column 0 to the core and the second adds
    // columns 2 and 3, so the count is 1 + 2 = 3.
    f.setCells({{0, 1, 2, 3}, {0, -1, 2, 3}});
    f.addBlock(0, 0);
    f.addBlock(1, 3);
    f.chainGuideTree();
    EXPECT_NE(reportOf(f.alignment(), 0).find("Core Residues: 3\n"), std::string::npos);
}

TEST(TextReport, UnwritableFileGivesZero) {
    AlignmentFixture f;
    f.addMember("a", 'A', "AC");
    f.setCells({{0, 1}});
    f.addBlock(0, 1);
    test::TempDir dir;
    // The directory "missing" isn't created beforehand, so the file can't be opened; the writer
    // must report 0 and leave nothing behind.
    EXPECT_EQ(writeReport(dir.file("missing/out.txt"), f.alignment(), 0), 0);
    EXPECT_FALSE(test::fileExists(dir.file("missing/out.txt")));
}

}  // namespace
}  // namespace vorn
