/*
 * Checks the RasMol and Swiss-PdbViewer colouring scripts written for an alignment, character by
 * character. Both writers have the same signature, so one helper takes either as a function
 * pointer, writes to a temporary file and returns the text. Fixtures turn residue indices into
 * cells and blocks; the expected text holds residue numbers, which are the index plus the chain's
 * first number. The cases cover which blocks are coloured, the colour tables, the line breaks
 * after a full line and the handling of files.
 */
#include "output/viewer_scripts.hpp"

#include <gtest/gtest.h>

#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::AlignmentFixture;

using ScriptWriter = int (*)(const std::string&, const MultipleAlignment&);

// A failed write is recorded without stopping, because a function returning a string can't use
// ASSERT; the comparison in the caller then usually fails too.
std::string script(ScriptWriter writer, const MultipleAlignment& alignment) {
    test::TempDir dir;
    const std::string path = dir.file("out.script");
    EXPECT_EQ(writer(path, alignment), 1);
    return test::readFile(path);
}

// Builds a comma-separated list with both ends included, so numbers(3, 5) gives "3,4,5". A first
// number above the last gives an empty string.
std::string numbers(int first, int last) {
    std::string text;
    for (int n = first; n <= last; ++n) text += (text.empty() ? "" : ",") + std::to_string(n);
    return text;
}

// Member 0: chain A, residues 1-130. Member 1: blank chain identifier, residues 11-140, with
// insertion code A on residue index 26 (number 37). Blocks over residue indices 2-26 and 49-119
// of both are fully aligned; a third block in which member 1 lacks one cell is not.
class ViewerScripts : public testing::Test {
protected:
    void SetUp() override {
        f.addMember("1abc:A", 'A', std::string(130, 'A'), 1);
        f.addMember("2xyz", ' ', std::string(130, 'G'), 11);
        // Index 26 is the last residue of the first block, so its insertion code shows up at the
        // end of a RasMol range: 11 + 26 = 37, written 37A.
        f.chain(1).residues[26].insertionCode = 'A';
        std::vector<std::vector<int>> cells(2);
        // Appends one column per residue and then registers the block over exactly those columns.
        // The start has to be taken before the loop, while the row size is still the index of the
        // next new column.
        const auto addBlock = [&](int firstResidue, int lastResidue, int missingInMember1) {
            const int start = static_cast<int>(cells[0].size());
            for (int r = firstResidue; r <= lastResidue; ++r) {
                cells[0].push_back(r);
                // Passing -1 as the missing residue means no gap at all, since r is never negative
                // here.
                cells[1].push_back(r == missingInMember1 ? -1 : r);
            }
            f.addBlock(start, static_cast<int>(cells[0].size()) - 1);
        };
        // The three calls fill columns 0-24, 25-95 and 96-100. In the last block member 1 has no
        // cell for residue 123, which keeps residues 121-125 out of both scripts for both members.
        addBlock(2, 26, -1);
        addBlock(49, 119, -1);
        addBlock(121, 125, 123);
        f.setCells(cells);
    }

    AlignmentFixture f;
};

// Member 0 starts at 1, so indices 2-26 become 3-27; member 1 starts at 11, so they become 13-37A.
// A blank chain identifier leaves out the colon and letter after the range.
TEST_F(ViewerScripts, RasmolSelectsTheRangesOfFullyAlignedBlocksInTheMembersColours) {
    EXPECT_EQ(script(writeRasmolScript, f.alignment()),
              "select all\ncartoon\n"
              "select 3-27:A,50-120:A\ncolor red\n"
              "select 13-37A,60-130\ncolor blue\n"
              "select all\n");
}

// This format lists single numbers rather than ranges, so the 37A of member 1 is written as plain
// 37. The blank chain identifier stays, as a quoted space.
TEST_F(ViewerScripts, SpdbvListsEveryResidueNumberWithoutInsertionCodes) {
    EXPECT_EQ(script(writeSpdbvScript, f.alignment()),
              "please do\ncolor ribbon,res,side of all in grey;\n"
              "color ribbon,res,side of chain \"A\" and num " + numbers(3, 27) + "," + numbers(50, 120) +
                  " in red;\n"
                  "color ribbon,res,side of chain \" \" and num " + numbers(13, 37) + "," + numbers(60, 130) +
                  " in blue;\n"
                  "thank you\n");
}

TEST(ViewerScriptColours, ElevenMembersCycleThroughTheTablesAndBracketedColoursTakeBy) {
    AlignmentFixture f;
    std::vector<std::vector<int>> cells;
    for (int m = 0; m < 11; ++m) {
        f.addMember("m" + std::to_string(m), static_cast<char>('A' + m), "AA", 5);
        // Each member aligns residue index 1 alone, which is number 5 + 1 = 6. A block of one
        // residue is still written as a range, 6-6, in the RasMol script.
        cells.push_back({1});
    }
    f.setCells(cells);
    f.addBlock(0, 0);
    // Ten colours are in the table, so member 10, chain K, starts again with red. The tenth has no
    // name in either script: RasMol gets [255,171,187], and the other gets the same shade as
    // fractions, 171/255 being about 0.67.
    EXPECT_EQ(script(writeRasmolScript, f.alignment()),
              "select all\ncartoon\n"
              "select 6-6:A\ncolor red\n"
              "select 6-6:B\ncolor blue\n"
              "select 6-6:C\ncolor green\n"
              "select 6-6:D\ncolor purple\n"
              "select 6-6:E\ncolor cyan\n"
              "select 6-6:F\ncolor orange\n"
              "select 6-6:G\ncolor yellow\n"
              "select 6-6:H\ncolor greenblue\n"
              "select 6-6:I\ncolor magenta\n"
              "select 6-6:J\ncolor [255,171,187]\n"
              "select 6-6:K\ncolor red\n"
              "select all\n");
    EXPECT_EQ(script(writeSpdbvScript, f.alignment()),
              "please do\ncolor ribbon,res,side of all in grey;\n"
              "color ribbon,res,side of chain \"A\" and num 6 in red;\n"
              "color ribbon,res,side of chain \"B\" and num 6 in blue;\n"
              "color ribbon,res,side of chain \"C\" and num 6 in green;\n"
              "color ribbon,res,side of chain \"D\" and num 6 in purple;\n"
              "color ribbon,res,side of chain \"E\" and num 6 in cyan;\n"
              "color ribbon,res,side of chain \"F\" and num 6 in orange;\n"
              "color ribbon,res,side of chain \"G\" and num 6 in yellow;\n"
              "color ribbon,res,side of chain \"H\" and num 6 by <0.18,0.54,0.34>;\n"
              "color ribbon,res,side of chain \"I\" and num 6 by <1.0,0.0,1.0>;\n"
              "color ribbon,res,side of chain \"J\" and num 6 by <1.0,0.67,0.73>;\n"
              "color ribbon,res,side of chain \"K\" and num 6 in red;\n"
              "thank you\n");
}

// One member with `blocks` one-residue blocks, on residues 1, 3, 5, ... (numbers 2, 4, 6, ...).
void buildSingleResidueBlocks(AlignmentFixture& f, int blocks) {
    // The chain is one residue longer than the last block needs. Aligned residues sit at odd
    // indices, so two blocks never touch and each yields a separate range or number.
    f.addMember("1abc:A", 'A', std::string(2 * blocks + 1, 'A'), 1);
    std::vector<int> cells;
    for (int b = 0; b < blocks; ++b) {
        cells.push_back(2 * b + 1);
        f.addBlock(b, b);
    }
    f.setCells({cells});
}

struct LineBreakCase {
    const char* label;
    ScriptWriter writer;
    int blocks;
    std::string lastLines;  // the member's lines from the last line break on
};

class ViewerScriptLineBreaks : public testing::TestWithParam<LineBreakCase> {};

// The comparison covers the end of the script only, so each case states just the lines around the
// last break.
TEST_P(ViewerScriptLineBreaks, FullLineIsFollowedByANewOne) {
    AlignmentFixture f;
    buildSingleResidueBlocks(f, GetParam().blocks);
    const std::string text = script(GetParam().writer, f.alignment());
    const std::string& tail = GetParam().lastLines;
    // Without this check the unsigned subtraction below would wrap around for a script shorter
    // than the expected ending.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

// Block b covers residue index 2b + 1, which is number 2b + 2. Blocks 0 to 2 therefore give
// "2-2:A,4-4:A,6-6:A".
std::string rasmolRanges(int firstBlock, int lastBlock) {
    std::string text;
    for (int b = firstBlock; b <= lastBlock; ++b) {
        const std::string n = std::to_string(2 * b + 2);
        text += (b > firstBlock ? "," : "") + n + "-" + n + ":A";
    }
    return text;
}

// The same numbers as in rasmolRanges, without ranges or chain: blocks 0 to 2 give "2,4,6".
std::string spdbvNumbers(int firstBlock, int lastBlock) {
    std::string text;
    for (int b = firstBlock; b <= lastBlock; ++b) text += (b > firstBlock ? "," : "") + std::to_string(2 * b + 2);
    return text;
}

const std::string SPDBV_HEAD = "color ribbon,res,side of chain \"A\" and num ";

// RasMol lines hold ten ranges and the other script's lines thirty numbers. The break comes as
// soon as a line is full, whether or not more follows, so exactly 10 or 30 blocks leave a last
// line with an empty selection. One block more puts its single entry there: 22-22:A for block 10,
// 62 for block 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerScriptLineBreaks,
    testing::Values(
        LineBreakCase{"RasmolNine", writeRasmolScript, 9,
                      "cartoon\nselect " + rasmolRanges(0, 8) + "\ncolor red\nselect all\n"},
        LineBreakCase{"RasmolTenLeavesAnEmptySelect", writeRasmolScript, 10,
                      "cartoon\nselect " + rasmolRanges(0, 9) + "\ncolor red\nselect \ncolor red\nselect all\n"},
        LineBreakCase{"RasmolEleven", writeRasmolScript, 11,
                      "\ncolor red\nselect " + rasmolRanges(10, 10) + "\ncolor red\nselect all\n"},
        LineBreakCase{"SpdbvThirtyLeavesAnEmptyLine", writeSpdbvScript, 30,
                      "grey;\n" + SPDBV_HEAD + spdbvNumbers(0, 29) + " in red;\n" + SPDBV_HEAD +
                          " in red;\nthank you\n"},
        LineBreakCase{"SpdbvThirtyOne", writeSpdbvScript, 31,
                      " in red;\n" + SPDBV_HEAD + spdbvNumbers(30, 30) + " in red;\nthank you\n"}),
    [](const testing::TestParamInfo<LineBreakCase>& param) { return std::string(param.param.label); });

TEST(ViewerScriptFiles, UnwritableFileGivesZeroAndExistingFileIsReplaced) {
    AlignmentFixture f;
    buildSingleResidueBlocks(f, 1);
    test::TempDir dir;
    EXPECT_EQ(writeRasmolScript(dir.file("missing/out.spt"), f.alignment()), 0);
    EXPECT_EQ(writeSpdbvScript(dir.file("missing/out.spdbv"), f.alignment()), 0);
    const std::string path = dir.file("out.spt");
    // The old content is much longer than the new script, so an overwrite without truncation would
    // leave x characters at the end and fail the exact comparison.
    test::writeFile(path, std::string(1000, 'x'));
    ASSERT_EQ(writeRasmolScript(path, f.alignment()), 1);
    EXPECT_EQ(test::readFile(path), "select all\ncartoon\nselect 2-2:A\ncolor red\nselect all\n");
}

}  // namespace
}  // namespace vorn
