/*
 * Runs the FASTA and PIR writers on gapped rows and compares the exact text they produce. Rows
 * come either from one hand-made name and text or from buildGappedRows on the three-member
 * fixture; a temporary file then carries the writer's output back as a string. That string is held
 * against literals, golden files, or the records an external reader extracts from it.
 */
#include "output/fasta_pir.hpp"

#include <gtest/gtest.h>

#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using Writer = int (*)(std::FILE*, const GappedRows&);

// Takes either writer through the shared signature. A return value other than 1 fails the test but
// the text is still read back, so the caller's comparison reports too.
std::string written(Writer writer, const GappedRows& rows) {
    std::FILE* file = std::tmpfile();
    EXPECT_EQ(writer(file, rows), 1);
    return test::contentsAndClose(file);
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
    // The first row has neither name nor text; the second shows that the writer goes on after it
    // and keeps gaps as they are.
    GappedRows rows = oneRow("", "");
    rows.rows.push_back({"b", "A-C"});
    EXPECT_EQ(written(writeFasta, rows), ">Unnamed\n>b\nA-C\n");
}

struct PirCase {
    // Becomes part of the test name, so it must be unique and hold no spaces or punctuation.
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
    // The 72 columns exceed one line of 60, so these files also cover wrapping of real rows.
    const GappedRows rows = buildGappedRows(f.alignment());
    test::expectGolden(written(writeFasta, rows), "three_members.fasta");
    test::expectGolden(written(writePir, rows), "three_members.pir");
}

// Biopython reads every entry back with its name and its row; removing the gaps gives the chain's
// own sequence.
TEST(FastaPir, BiopythonReadsTheRowsBack) {
    test::AlignmentFixture f;
    test::buildThreeMemberAlignment(f);
    const GappedRows rows = buildGappedRows(f.alignment());
    test::TempDir dir;
    const struct {
        // Serves as the file extension and as the kind passed to the reader.
        const char* format;
        Writer writer;
    } formats[] = {{"fasta", writeFasta}, {"pir", writePir}};
    for (const auto& [format, writer] : formats) {
        const std::string path = dir.file(std::string("out.") + format);
        test::writeFile(path, written(writer, rows));
        const test::ReaderRun run = test::runReader(format, path);
        // Skipping leaves the whole test, so the remaining format is not tried either.
        if (run.status == test::READER_MISSING) GTEST_SKIP() << run.errors;
        ASSERT_EQ(run.status, 0) << format << ": " << run.errors;
        ASSERT_EQ(run.records.size(), 3u) << format;
        for (int m = 0; m < 3; ++m) {
            ASSERT_EQ(run.records[m].size(), 2u) << format;
            EXPECT_EQ(run.records[m][0], rows.rows[m].name) << format;
            EXPECT_EQ(run.records[m][1], rows.rows[m].text) << format;
            std::string residues = run.records[m][1];
            std::erase(residues, '-');
            std::string sequence;
            // The expected residues come from the fixture's structures, not from the rows, so a
            // residue lost while building the rows fails here even if the file reads back
            // unchanged.
            for (const AlignedResidue& residue : f.structure(m).residues) sequence += residue.letter;
            EXPECT_EQ(residues, sequence) << format;
        }
    }
}

}  // namespace
}  // namespace vorn
