/*
 * Builds small alignments in memory, has htmlReportPage turn them into one page string, and
 * searches that string for exact fragments, so no browser or output file takes part. An
 * AlignmentFixture is filled in the order members, cells, blocks, guide tree, as cells and blocks
 * refer to members and columns by index. The tests cover the escaping of names and texts, the
 * figures in the table, and the cut to C-alpha atoms for large structures.
 */
#include "output/html_report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "output/text_encoding.hpp"
#include "tests/output/alignment_fixture.hpp"

namespace vorn {
namespace {

using test::AlignmentFixture;

// The search goes on one character after the start of a match, not after its end, so overlapping
// matches count too: "aa" is found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// One block over columns 0 to 4 gives a core of 5, the number the figures test looks for.
void twoMembers(AlignmentFixture& f, const std::string& first, const std::string& second) {
    f.addMember(first, 'A', "ACDEF");
    f.addMember(second, 'B', "ACDEF");
    f.setCells({{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}});
    f.addBlock(0, 4);
    f.chainGuideTree();
}

// Names reach the static HTML as character references and the data as JSON that cannot end its
// script element; nothing of a name becomes markup.
TEST(HtmlReportPage, NamesNeverBecomeMarkup) {
    AlignmentFixture f;
    const std::string hostile = "</script><img src=x onerror=alert(1)>";
    twoMembers(f, hostile, "caf\xe9 & \"q\" 'r'");
    const std::string page = htmlReportPage(f.alignment(), 0, "t<1>", "ATOM\n", "LIBRARY", "licence <i>");
    // The hostile name holds a closing script tag itself, so its raw text in the page would raise
    // the count above three.
    EXPECT_EQ(occurrences(page, "</script>"), 3u);  // the data, the library and the page's script
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("<td id=\"figure-reference\">&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;</td>"),
              std::string::npos);
    EXPECT_NE(page.find(jsonString(hostile)), std::string::npos);
    // The Latin-1 byte e9 must arrive as the UTF-8 pair c3 a9 and the ampersand as a JSON escape,
    // while single quotes stay as they are.
    EXPECT_NE(page.find("\"name\":\"caf\xc3\xa9 \\u0026 \\\"q\\\" 'r'\""), std::string::npos);
    EXPECT_NE(page.find("<title>Vorn alignment t&lt;1&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find("licence &lt;i&gt;"), std::string::npos);
    EXPECT_NE(page.find("</script>\n<script>\nLIBRARY\n</script>"), std::string::npos);
}

// The figures as the text report has them: the P-value only for two members, in its two forms.
TEST(HtmlReportPage, FiguresFollowTheReport) {
    AlignmentFixture two;
    twoMembers(two, "a", "b");
    two.alignment().pValue = 0.004;
    two.alignment().coreRmsd = 1.23456;
    const std::string page = htmlReportPage(two.alignment(), 1, "t", "", "", "");
    EXPECT_NE(page.find("<td id=\"figure-core\">5</td>"), std::string::npos);
    EXPECT_NE(page.find("<td id=\"figure-rmsd\">1.235 \xC3\x85</td>"), std::string::npos);
    EXPECT_NE(page.find("<td id=\"figure-pvalue\">4.0000e-03</td>"), std::string::npos);
    EXPECT_NE(page.find("<td id=\"figure-reference\">b</td>"), std::string::npos);
    // 0.004 comes out in exponent form and 0.3 with four decimals, so the two values lie on either
    // side of the switch. The page is a finished string, so a new one is built after the change.
    two.alignment().pValue = 0.3;
    EXPECT_NE(htmlReportPage(two.alignment(), 1, "t", "", "", "").find("<td id=\"figure-pvalue\">0.3000</td>"),
              std::string::npos);

    AlignmentFixture three;
    test::buildThreeMemberAlignment(three);
    // A P-value is set so that its absence from the page can come from the third member alone.
    three.alignment().pValue = 0.3;
    EXPECT_EQ(htmlReportPage(three.alignment(), 0, "t", "", "", "").find("figure-pvalue"), std::string::npos);
}

// Above the atom limit the page holds C-alpha atoms only, and says so on its download.
TEST(HtmlReportPage, LargeStructuresBecomeAnAlphaCarbonTrace) {
    const std::string atoms =
        "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00  0.00           N  \n"
        "ATOM      2  CA  ALA A   1       1.000   0.000   0.000  1.00  0.00           C  \n"
        "HETATM    3 CA    CA A   2       2.000   0.000   0.000  1.00  0.00          CA  \n";
    // The same text goes with both alignments, so the choice between full text and trace follows
    // the size of the alignment, not the atoms listed here.
    const std::string text = atoms + "TER       4      ALA A   1\nMASTER        0\nEND\n";
    AlignmentFixture small;
    twoMembers(small, "a", "b");
    EXPECT_NE(htmlReportPage(small.alignment(), 0, "t", text, "", "").find("\"pdb\":" + jsonString(text)),
              std::string::npos);

    AlignmentFixture large;
    large.addMember("big", 'A', std::string(HTML_TRACE_ATOM_LIMIT + 1, 'A'));
    large.setCells({{0}});
    large.addBlock(0, 0);
    large.chainGuideTree();
    const std::string page = htmlReportPage(large.alignment(), 0, "t", text, "", "");
    // The HETATM record goes although its atom name is CA too, as do the N atom and MASTER. TER
    // keeps its serial 4 although fewer atoms precede it.
    const std::string trace = atoms.substr(atoms.find("ATOM      2"), atoms.find("HETATM") - atoms.find("ATOM      2")) +
                              "TER       4      ALA A   1\nEND\n";
    EXPECT_NE(page.find("\"pdb\":" + jsonString(trace)), std::string::npos);
    EXPECT_NE(page.find("\"trace\":true"), std::string::npos);
    EXPECT_NE(page.find("Download C-alpha PDB"), std::string::npos);
    EXPECT_NE(page.find("\"pdbName\":\"t_ca.pdb\""), std::string::npos);
}

}  // namespace
}  // namespace vorn
