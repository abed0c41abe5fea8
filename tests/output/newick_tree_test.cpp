/*
 * Checks the guide tree as Newick text: first the quoting of single labels by newickLabel, then
 * whole files from writeNewickTree. The file tests expect quoted labels inside the tree as well,
 * so a change to the quoting rules can show up in both places.
 */
#include "output/newick_tree.hpp"

#include <gtest/gtest.h>

#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

struct LabelCase {
    const char* name;
    std::string displayName;
    std::string label;
};

// GoogleTest finds this function through the namespace of LabelCase, so the two have to stay
// together. Without it a failure would print the raw bytes of the struct.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class NewickLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(NewickLabels, QuoteWhereNewickNeedsIt) {
    EXPECT_EQ(newickLabel(GetParam().displayName), GetParam().label);
}

// An underscore is quoted because Newick readers may take a bare one for a blank. A line break
// first becomes a blank, which then calls for quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewickLabels,
    testing::Values(LabelCase{"Plain", "1abc", "1abc"}, LabelCase{"Colon", "1abc:A", "'1abc:A'"},
                    LabelCase{"QuoteDoubled", "it's", "'it''s'"}, LabelCase{"Blank", "a b", "'a b'"},
                    LabelCase{"Underscore", "a_b", "'a_b'"}, LabelCase{"Brackets", "x(1)[2];,", "'x(1)[2];,'"},
                    LabelCase{"Empty", "", "''"}, LabelCase{"LineBreakAsBlank", "a\nb", "'a b'"},
                    LabelCase{"Latin1AsUtf8", "caf\xe9<&\"", "caf\xc3\xa9<&\""},
                    LabelCase{"Latin1Quoted", "\xe9:A", "'\xc3\xa9:A'"}),
    [](const testing::TestParamInfo<LabelCase>& param) { return std::string(param.param.name); });

std::string written(const MultipleAlignment& alignment) {
    test::TempDir dir;
    EXPECT_EQ(writeNewickTree(dir.file("t.nwk"), alignment), 1);
    return test::readFile(dir.file("t.nwk"));
}

TEST(NewickTree, WritesTheMergeOrderOfTheReport) {
    test::AlignmentFixture f;
    test::buildThreeMemberAlignment(f);
    EXPECT_EQ(written(f.alignment()), "(('1abc:A','2xyz:B'),3def);\n");
}

TEST(NewickTree, SingleLeafAndUnwritableFile) {
    test::AlignmentFixture f;
    f.addMember("only", 'A', "AC");
    f.setCells({{0}});
    f.chainGuideTree();
    // A single leaf gets no parentheses but keeps the closing semicolon.
    EXPECT_EQ(written(f.alignment()), "only;\n");
    EXPECT_EQ(writeNewickTree("/nonexistent-dir/t.nwk", f.alignment()), 0);
}

}  // namespace
}  // namespace vorn
