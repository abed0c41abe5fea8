/*
 * Runs writeOutputSet on a three-member alignment in a temporary directory and looks at what it
 * leaves: file names, contents, log text, return value, warning counter and list of created files.
 * Expected contents come mostly from calling the single writers directly, so these tests show that
 * the set picks the right writer and passes the right arguments on, not that the formats are
 * right. warningCount and createdResultFiles are shared by the process, so the first is read as a
 * difference and the second is cleared around its use.
 */
#include "output/output_set.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "output/fasta_pir.hpp"
#include "output/gapped_rows.hpp"
#include "output/msf.hpp"
#include "output/result_file.hpp"
#include "output/text_report.hpp"
#include "output/viewer_scripts.hpp"
#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::AlignmentFixture;

// One bit per format, combined with |. These numbers go straight to writeOutputSet, so a bit
// changed there has to be changed here too. PDB yields no file: the seven bits together lead to
// six.
constexpr int PDB = 0x01, TXT = 0x02, FASTA = 0x04, SPT = 0x08, MSF = 0x10, PIR = 0x20, SPDBV = 0x40;
constexpr int ALL_FORMATS = PDB | TXT | FASTA | SPT | MSF | PIR | SPDBV;

// Writes the set with the messages going to a log file only; returns what the log received.
std::string writeSet(const MultipleAlignment& alignment, int formats, int referenceIndex, const std::string& baseName) {
    // A tmpfile has no name in the directories the tests list, so the log does not show up among
    // the results. contentsAndClose also closes it, so no fclose follows.
    std::FILE* log = std::tmpfile();
    writeOutputSet(alignment, formats, LogTarget{0, log}, referenceIndex, baseName);
    return test::contentsAndClose(log);
}

std::set<std::string> filesIn(const std::string& directory) {
    // directory_iterator promises no order; the set sorts the names, so whole listings can be
    // compared. Subdirectories are listed too.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
    return names;
}

// Takes writeFasta or writePir, which share this signature. The file has to be closed before it is
// read back, as text may still sit in the stream's buffer.
std::string sequenceFile(int (*writer)(std::FILE*, const GappedRows&), const MultipleAlignment& alignment) {
    test::TempDir dir;
    const std::string path = dir.file("expected");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    writer(file, buildGappedRows(alignment));
    std::fclose(file);
    return test::readFile(path);
}

// The MSF text after its two header lines, which hold the file name and the clock time.
std::string afterHeader(const std::string& msf) {
    // With fewer than two line feeds the result is empty. For the letters a, b and c on three
    // lines the line feeds are at 1 and 3, and c is left.
    std::size_t start = msf.find('\n');
    start = start == std::string::npos ? start : msf.find('\n', start + 1);
    return start == std::string::npos ? "" : msf.substr(start + 1);
}

// GoogleTest makes a new object for each test, so neither the alignment nor the directory carries
// anything over.
class OutputSet : public testing::Test {
protected:
    void SetUp() override { test::buildThreeMemberAlignment(f); }
    AlignmentFixture f;
    test::TempDir dir;
};

TEST_F(OutputSet, DefaultFormatsWriteTheScriptReportAndFastaAndNoPdbFile) {
    EXPECT_EQ(writeSet(f.alignment(), PDB | TXT | FASTA | SPT, 0, dir.file("out")), "");
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"out.spt", "out.txt", "out.fasta"}));
}

TEST_F(OutputSet, EveryFormatIsTheWritersOwnFileUnderTheBaseName) {
    test::TempDir expected;
    // These files have another name and directory than the set's, so equal bytes below also mean
    // that the scripts and the report do not hold their own path. The MSF header does, and is
    // therefore compared in parts.
    ASSERT_EQ(writeRasmolScript(expected.file("x.spt"), f.alignment()), 1);
    ASSERT_EQ(writeSpdbvScript(expected.file("x.spdbv"), f.alignment()), 1);
    ASSERT_EQ(writeReport(expected.file("x.txt"), f.alignment(), 1), 1);
    ASSERT_EQ(writeMsf(expected.file("x.msf"), f.alignment()), 1);

    EXPECT_EQ(writeSet(f.alignment(), ALL_FORMATS, 1, dir.file("out_bent")), "");
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"out_bent.spt", "out_bent.spdbv", "out_bent.txt",
                                                          "out_bent.fasta", "out_bent.msf", "out_bent.pir"}));
    EXPECT_EQ(test::readFile(dir.file("out_bent.spt")), test::readFile(expected.file("x.spt")));
    EXPECT_EQ(test::readFile(dir.file("out_bent.spdbv")), test::readFile(expected.file("x.spdbv")));
    // The reference index reaches the report.
    const std::string report = test::readFile(dir.file("out_bent.txt"));
    EXPECT_EQ(report, test::readFile(expected.file("x.txt")));
    EXPECT_NE(report.find("Reference structure: 2xyz:B\n"), std::string::npos);
    EXPECT_EQ(test::readFile(dir.file("out_bent.fasta")), sequenceFile(writeFasta, f.alignment()));
    EXPECT_EQ(test::readFile(dir.file("out_bent.pir")), sequenceFile(writePir, f.alignment()));
    const std::string msf = test::readFile(dir.file("out_bent.msf"));
    // The second header line is left out on both sides, as the clock may move on between the two
    // writes. The first is checked by itself, with 72 as the number of columns.
    EXPECT_EQ(msf.substr(0, msf.find('\n')), "MSF of: " + dir.file("out_bent") + " from:    1 to:   72");
    EXPECT_EQ(afterHeader(msf), afterHeader(test::readFile(expected.file("x.msf"))));
}

TEST_F(OutputSet, MissingDirectoryGivesOneWarningPerFormatInTheFixedOrder) {
    // Earlier tests may have raised the counter, so the difference is what counts. Six warnings
    // answer seven requested bits, since PDB opens no file.
    const int warningsBefore = warningCount;
    const std::string base = dir.file("missing/out");
    std::string expected;
    for (const char* extension : {".spt", ".spdbv", ".txt", ".fasta", ".msf", ".pir"}) {
        expected += " * Can't open " + base + extension + " for writing.\n";
    }
    EXPECT_EQ(writeSet(f.alignment(), ALL_FORMATS, 0, base), expected);
    EXPECT_EQ(warningCount - warningsBefore, 6);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST_F(OutputSet, OneFailingFormatDoesNotStopTheOthers) {
    // A directory stands where two of the files would go.
    std::filesystem::create_directory(dir.file("out.txt"));
    // A directory cannot be opened for writing. FASTA and MSF come after the blocked report in the
    // fixed order, so their files show that the set goes on after a failure.
    std::filesystem::create_directory(dir.file("out.pir"));
    EXPECT_EQ(writeSet(f.alignment(), ALL_FORMATS, 0, dir.file("out")),
              " * Can't open " + dir.file("out.txt") + " for writing.\n * Can't open " + dir.file("out.pir") +
                  " for writing.\n");
    for (const char* name : {"out.spt", "out.spdbv", "out.fasta", "out.msf"}) {
        EXPECT_FALSE(test::readFile(dir.file(name)).empty()) << name;
    }
}

TEST_F(OutputSet, ExistingFilesAreReplacedAndLinesEndInALineFeedOnly) {
    // The old text is longer than the new and made of a sign the outputs do not contain, so a file
    // overwritten without being cut would still show it.
    const std::string longer(100000, '~');
    for (const char* name : {"out.spt", "out.spdbv", "out.txt", "out.fasta", "out.msf", "out.pir"}) {
        test::writeFile(dir.file(name), longer + "\r\n");
    }
    EXPECT_EQ(writeSet(f.alignment(), ALL_FORMATS, 0, dir.file("out")), "");
    for (const char* name : {"out.spt", "out.spdbv", "out.txt", "out.fasta", "out.msf", "out.pir"}) {
        const std::string text = test::readFile(dir.file(name));
        EXPECT_EQ(text.find('~'), std::string::npos) << name;
        EXPECT_EQ(text.find('\r'), std::string::npos) << name;
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_EQ(text.back(), '\n') << name;
    }
    EXPECT_EQ(test::readFile(dir.file("out.fasta")), test::readFile(test::goldenPath("three_members.fasta")));
}

TEST_F(OutputSet, TellsWhetherEveryRequestedFileWasWritten) {
    std::FILE* log = std::tmpfile();
    EXPECT_TRUE(writeOutputSet(f.alignment(), ALL_FORMATS, LogTarget{0, log}, 0, dir.file("all")));
    // PDB alone asks for no file, and having nothing to write counts as success.
    EXPECT_TRUE(writeOutputSet(f.alignment(), PDB, LogTarget{0, log}, 0, dir.file("none")));
    // One blocked file out of six is enough to make the result false.
    std::filesystem::create_directory(dir.file("one.msf"));
    EXPECT_FALSE(writeOutputSet(f.alignment(), ALL_FORMATS, LogTarget{0, log}, 0, dir.file("one")));
    // A directory in the way of a format that was not asked for is no failure.
    EXPECT_TRUE(writeOutputSet(f.alignment(), TXT | FASTA, LogTarget{0, log}, 0, dir.file("one")));
    std::fclose(log);
}

// A job that cannot finish takes back the files it wrote; the set notes exactly those it created.
TEST_F(OutputSet, NotesTheFilesItCreates) {
    std::filesystem::create_directory(dir.file("out.txt"));
    // The list may still hold paths from earlier writes, so it has to start empty. The set then
    // adds paths in the order of writing, and out.txt is absent because it could not be opened.
    createdResultFiles().clear();
    writeSet(f.alignment(), ALL_FORMATS, 0, dir.file("out"));
    std::vector<std::string> expected;
    for (const char* ending : {".spt", ".spdbv", ".fasta", ".msf", ".pir"}) expected.push_back(dir.file("out") + ending);
    EXPECT_EQ(createdResultFiles(), expected);
    // Paths of this test would otherwise stay in the shared list for the tests that follow.
    createdResultFiles().clear();
}

TEST_F(OutputSet, NoFormatWritesNothing) {
    // The log stays empty as well: a request for PDB alone is not reported as a problem.
    EXPECT_EQ(writeSet(f.alignment(), PDB, 0, dir.file("out")), "");
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

}  // namespace
}  // namespace vorn
