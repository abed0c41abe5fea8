#include "output/fasta_pir.hpp"

#include <gtest/gtest.h>

#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using Writer = int (*)(std::FILE*, const GappedRows&);

std::string written(Writer writer, const GappedRows& rows) {
    std::FILE* file = std::tmpfile();
    EXPECT_EQ(writer(file, rows), 1);
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

GappedRows oneRow(const std::string& name, const std::string& text) {
    GappedRows rows;
    rows.rows.push_back({name, text});
    return rows;
}

const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(Fasta, WritesLinesOfSixty) {
    std::string text;
    for (int i = 0; i < 130; ++i) text += ALPHABET[i % 26];
    EXPECT_EQ(written(writeFasta, oneRow("1abc:A", text)),
              ">1abc:A\n" + text.substr(0, 60) + "\n" + text.substr(60, 60) + "\n" + text.substr(120) + "\n");
}

TEST(Fasta, EmptyRowHasNoSequenceLineAndMissingNameIsUnnamed) {
    GappedRows rows = oneRow("", "");
    rows.rows.push_back({"b", "A-C"});
    EXPECT_EQ(written(writeFasta, rows), ">Unnamed\n>b\nA-C\n");
}

struct PirCase {
    const char* label;
    std::string text;
    std::string sequenceLines;  // everything after the two header lines
};

class Pir : public testing::TestWithParam<PirCase> {};

TEST_P(Pir, WritesGroupsOfTenInLinesOfSixty) {
    EXPECT_EQ(written(writePir, oneRow("2xyz:B", GetParam().text)), ">P1;2xyz:B\n2xyz:B\n" + GetParam().sequenceLines);
}

std::string letters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += ALPHABET[i % 26];
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pir,
    testing::Values(PirCase{"TwentyFive", letters(25), "  ABCDEFGHIJ KLMNOPQRST UVWXY*\n\n"},
                    PirCase{"Sixty", letters(60),
                            "  ABCDEFGHIJ KLMNOPQRST UVWXYZABCD EFGHIJKLMN OPQRSTUVWX YZABCDEFGH*\n\n"},
                    PirCase{"SixtyOne", letters(61),
                            "  ABCDEFGHIJ KLMNOPQRST UVWXYZABCD EFGHIJKLMN OPQRSTUVWX YZABCDEFGH\n  I*\n\n"},
                    PirCase{"Ten", "AC-DE-FGHI", "  AC-DE-FGHI*\n\n"},
                    PirCase{"Empty", "", "*\n\n"}),
    [](const testing::TestParamInfo<PirCase>& param) { return std::string(param.param.label); });

TEST(Pir, MissingNameIsUnnamed) {
    EXPECT_EQ(written(writePir, oneRow("", "AC")), ">P1;Unnamed\nUnnamed\n  AC*\n\n");
}

TEST(FastaPir, NoFileGivesZero) {
    const GappedRows rows = oneRow("a", "AC");
    EXPECT_EQ(writeFasta(nullptr, rows), 0);
    EXPECT_EQ(writePir(nullptr, rows), 0);
}

TEST(FastaPir, ThreeMemberFilesMatchGolden) {
    test::AlignmentFixture f;
    test::buildThreeMemberAlignment(f);
    const GappedRows rows = buildGappedRows(f.alignment());
    test::expectGolden(written(writeFasta, rows), "three_members.fasta");
    test::expectGolden(written(writePir, rows), "three_members.pir");
}

}  // namespace
}  // namespace vorn
