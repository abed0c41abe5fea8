/*
 * Checks the MSF output from its parts up to whole files: names, checksum and date text first,
 * then what writeMsf puts on disk. Files are compared with literal text, with golden files and
 * with what outside readers make of them. The header holds the time, so a fixed one is passed
 * where the full text is compared, and the form that reads the clock is tested apart. The header
 * also repeats the path it was given, so golden files are written under relative names, for which
 * the process changes its working directory for a moment.
 */
#include "output/msf.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <set>

#include "output/gapped_rows.hpp"
#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::AlignmentFixture;

// Months count from 0 and years from 1900, so 11 is December and 126 prints as 26. The weekday
// stays 0, as the date text does not use it.
std::tm fixedTime() {
    std::tm t{};
    t.tm_mday = 21;
    t.tm_mon = 11;
    t.tm_year = 126;
    t.tm_hour = 2;
    t.tm_min = 50;
    t.tm_sec = 57;
    return t;
}

// Members with the given display names and chain identifiers, one residue each, one block.
void buildNamed(AlignmentFixture& f, const std::vector<std::pair<std::string, char>>& members) {
    std::vector<std::vector<int>> cells;
    for (const auto& [name, chainId] : members) {
        f.addMember(name, chainId, "A");
        cells.push_back({0});
    }
    f.setCells(cells);
    f.addBlock(0, 0);
}

// An input list and the names expected for it, in member order. The label becomes part of the
// test's name, so it has to be made of letters, digits or underscores.
struct NamesCase {
    const char* label;
    std::vector<std::pair<std::string, char>> members;
    std::vector<std::string> names;
};

class MsfNames : public testing::TestWithParam<NamesCase> {};

TEST_P(MsfNames, CutsAndMakesNamesUnique) {
    AlignmentFixture f;
    buildNamed(f, GetParam().members);
    EXPECT_EQ(msfNames(f.alignment()), GetParam().names);
}

// Names that clash after the cut to twelve characters get a colon and the chain in place of the
// text from a colon or blank on, and a count from 0 where name and chain both clash. In MixedMarks
// the B member needs no count, as its chain sets it apart. averyverylongname:A and
// averyverylongname:B are both averyverylon after the cut; the suffix takes two places, which
// leaves ten letters and gives averyveryl:A.
INSTANTIATE_TEST_SUITE_P(
    Cases, MsfNames,
    testing::Values(
        NamesCase{"DistinctNamesStay", {{"1abc:A", 'A'}, {"2xyz:B", 'B'}}, {"1abc:A", "2xyz:B"}},
        NamesCase{"SameNameAndChainGetCounts", {{"1abc:A", 'A'}, {"1abc:A", 'A'}}, {"1abc:A0", "1abc:A1"}},
        NamesCase{"ThreeOfAKindCountUpInOrder",
                  {{"1abc:A", 'A'}, {"1abc:A", 'A'}, {"1abc:A", 'A'}},
                  {"1abc:A0", "1abc:A1", "1abc:A2"}},
        NamesCase{"RelabelledChainsGetTheirIdentifier", {{"1abc:A", 'A'}, {"1abc:A", 'B'}}, {"1abc:A", "1abc:B"}},
        NamesCase{"MixedMarks",
                  {{"1abc:A", 'A'}, {"1abc:A", 'A'}, {"1abc:A", 'B'}},
                  {"1abc:A0", "1abc:A1", "1abc:B"}},
        NamesCase{"LongNamesAreCutToTwelve",
                  {{"abcdefghijklmnopqrstu", ' '}, {"thirteenchars", ' '}, {"twelve_chars", ' '}},
                  {"abcdefghijkl", "thirteenchar", "twelve_chars"}},
        NamesCase{"NamesEqualAfterTheCutGetTheirChain",
                  {{"averyverylongname:A", 'A'}, {"averyverylongname:B", 'B'}},
                  {"averyveryl:A", "averyveryl:B"}},
        NamesCase{"SuffixFollowsAShortNameWithoutColon", {{"1abc", 'A'}, {"1abc", 'B'}}, {"1abc:A", "1abc:B"}},
        NamesCase{"BlankChainGivesNoBlankInTheName", {{"1abc", ' '}, {"1abc", ' '}}, {"1abc:0", "1abc:1"}},
        NamesCase{"NameWithBlankGetsSuffixAtTheBlank", {{"my prot", 'A'}, {"my prot", 'A'}},
                  {"my:A0", "my:A1"}}),
    [](const testing::TestParamInfo<NamesCase>& param) { return std::string(param.param.label); });

TEST(MsfNames, ManyCollisionsStayUniqueAndWithinTwelveCharacters) {
    // Counts of 100 and 1000 need one and two more places than two-digit counts.
    AlignmentFixture f;
    buildNamed(f, std::vector<std::pair<std::string, char>>(1001, {"abcdefghijklmnop", 'A'}));
    const std::vector<std::string> names = msfNames(f.alignment());
    // Two places are held for the count even where it has one digit: eight letters, colon, chain
    // and two digits make twelve, so the name with A0 has eleven. At 100 the stem drops to seven
    // letters, at 1000 to six.
    EXPECT_EQ(names[0], "abcdefgh:A0");
    EXPECT_EQ(names[99], "abcdefgh:A99");
    EXPECT_EQ(names[100], "abcdefg:A100");
    EXPECT_EQ(names[1000], "abcdef:A1000");
    for (const std::string& name : names) EXPECT_LE(name.size(), 12u) << name;
    // A set drops duplicates, so equal sizes mean that no two names are the same.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

// Upper-case character codes times their column weights are summed modulo 10000: ABC gives 65 +
// 132 + 201 = 398, and 58 letters A give 107510, hence 7510. A gap counts with its own code, 45
// for the hyphen, so the result depends on where gaps stand and which sign marks them.
TEST(MsfChecksum, WeightsColumnsCyclicallyAndIgnoresCase) {
    EXPECT_EQ(msfChecksum("abc"), 65 * 1 + 66 * 2 + 67 * 3);
    EXPECT_EQ(msfChecksum("ABC"), 398);
    EXPECT_EQ(msfChecksum("A-"), 65 + 45 * 2);
    // Column 57 starts the weights again at 1: (1 + ... + 57) * 65 + 65, modulo 10000.
    EXPECT_EQ(msfChecksum(std::string(58, 'A')), (1653 * 65 + 65) % 10000);
    EXPECT_EQ(msfChecksum(""), 0);
}

TEST(MsfDate, MatchesTheCLocaleFormatForEveryMonth) {
    // The expected text comes from strftime, whose month names and %X follow the locale. The C
    // locale fixes them to English names and hh:mm:ss.
    std::setlocale(LC_TIME, "C");
    for (int month = 0; month < 12; ++month) {
        std::tm t = fixedTime();
        t.tm_mon = month;
        // Days run from 1 to 23 and years from 00 to 11, which exercises the leading zeros and
        // stays valid in every month.
        t.tm_mday = 1 + month * 2;
        t.tm_year = 100 + month;
        t.tm_hour = 23 - month;
        char expected[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"  // the two-digit year is the format's own
        std::strftime(expected, sizeof expected, "%d-%b-%y %X", &t);
#pragma GCC diagnostic pop
        EXPECT_EQ(msfDate(t), expected);
    }
    EXPECT_EQ(msfDate(fixedTime()), "21-Dec-26 02:50:57");
}

TEST(Msf, RowOfThirtyGivesThreeGroupsEachFollowedByABlank) {
    AlignmentFixture f;
    f.addMember("thirteenchars", 'A', "ACDEFGHIKLMNPQRSTVWYACDEFGHIKL");
    std::vector<int> cells;
    for (int p = 0; p < 30; ++p) cells.push_back(p);
    f.setCells({cells});
    f.addBlock(0, 29);
    test::TempDir dir;
    const std::string path = dir.file("out.msf");
    ASSERT_EQ(writeMsf(path, f.alignment(), fixedTime()), 1);
    // The weighted sum of these thirty letters is 35000, so the checksum is 5000 and the padding
    // below is empty. A shorter number would be set right in four places; a longer one cannot
    // occur, because of the modulo.
    const std::string checksum = std::to_string(msfChecksum("ACDEFGHIKLMNPQRSTVWYACDEFGHIKL"));
    // The 9999 in the second line is not the row's checksum: the header test expects the same
    // number for other residues. The name appears cut to twelve letters both in its Name line and
    // before the row.
    EXPECT_EQ(test::readFile(path),
              "MSF of: " + dir.file("out") + " from:    1 to:   30\n" + path +
                  " MSF:   30  Type: P 21-Dec-26 02:50:57  Check: 9999  ..\n\n"
                  "Name:  thirteenchar   Len:    30  Check:  " +
                  std::string(4 - checksum.size(), ' ') + checksum +
                  "  Weight:  1.00\n"
                  "\n//\n\n"
                  "thirteenchar ACDEFGHIKL MNPQRSTVWY ACDEFGHIKL \n"
                  "\n");
}

TEST(Msf, ThreeMemberFileMatchesGolden) {
    AlignmentFixture f;
    test::buildThreeMemberAlignment(f);
    test::TempDir dir;
    // A relative name, so the golden file does not hold the temporary directory.
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    const int result = writeMsf("out.msf", f.alignment(), fixedTime());
    // The working directory belongs to the whole process, so it is put back before the result is
    // asserted. ASSERT_EQ leaves the test on failure, and later tests would then run in the
    // temporary directory.
    std::filesystem::current_path(cwd);
    ASSERT_EQ(result, 1);
    test::expectGolden(test::readFile(dir.file("out.msf")), "three_members.msf");
}

// 1abc:A twice from the same chain, once relabelled, and names of 21 and 13 characters; 79 columns.
void buildNamesAlignment(AlignmentFixture& f) {
    const std::string letters = "ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQR";  // 55
    f.addMember("1abc:A", 'A', letters);
    f.addMember("1abc:A", 'A', "KLM" + letters.substr(0, 50));
    f.addMember("1abc:A", 'B', letters.substr(5));
    f.addMember("abcdefghijklmnopqrstu", ' ', letters.substr(0, 40) + "W");
    f.addMember("thirteenchars", 'C', letters.substr(10, 30));
    std::vector<std::vector<int>> cells(5);
    // In a given column the first three members hold the same letter: the second has three extra
    // letters in front and the third lacks the first five. Residues outside these 40 columns get
    // columns of their own, 5 + 8 before and 10 + 5 + 10 + 1 after, which makes 13 + 40 + 26 = 79.
    for (int p = 0; p < 40; ++p) {
        cells[0].push_back(5 + p);
        cells[1].push_back(8 + p);
        cells[2].push_back(p);
        cells[3].push_back(p);
        cells[4].push_back(p < 10 ? -1 : p - 10);
    }
    f.setCells(cells);
    // The last member has gaps in columns 0 to 9, so this block is not fully aligned while the
    // next one is.
    f.addBlock(0, 9);
    f.addBlock(10, 39);
}

// Writes the file under a relative name in a fresh directory, so it does not hold that directory.
std::string writtenMsf(const MultipleAlignment& alignment, const std::string& fileName, test::TempDir& dir) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const int result = writeMsf(fileName, alignment, fixedTime());
    std::filesystem::current_path(cwd);
    // ASSERT_EQ cannot stand in a function that returns a value, so a failed write is recorded
    // here and the reading goes on.
    EXPECT_EQ(result, 1);
    return test::readFile(dir.file(fileName));
}

TEST(Msf, NamesFileMatchesGolden) {
    AlignmentFixture f;
    buildNamesAlignment(f);
    test::TempDir dir;
    test::expectGolden(writtenMsf(f.alignment(), "names.msf", dir), "names.msf");
}

// Holds a builder function and not a built alignment, so the test fills its own fixture while it
// runs.
struct ReadBackCase {
    const char* label;
    void (*build)(AlignmentFixture&);
};

class MsfReadBack : public testing::TestWithParam<ReadBackCase> {};

// Biopython needs a first line that this header does not have, so it reads a copy with one
// prepended; seqret reads the file as it is. Both must find every name whole (a name running into
// its residues would become one word), the rows with '.' read as gaps, and the declared checksums.
TEST_P(MsfReadBack, ReadersFindTheNamesRowsAndChecksums) {
    AlignmentFixture f;
    GetParam().build(f);
    test::TempDir dir;
    writtenMsf(f.alignment(), "out.msf", dir);
    // The expected values come from the program's own functions, so this test shows that the file
    // agrees with them. Whether the names themselves are right is checked by the MsfNames tests.
    const std::vector<std::string> names = msfNames(f.alignment());
    const GappedRows rows = buildGappedRows(f.alignment());
    for (const char* reader : {"msf", "seqret"}) {
        const test::ReaderRun run = test::runReader(reader, dir.file("out.msf"));
        // A missing reader ends the whole test as skipped, so without the first one the second is
        // not run.
        if (run.status == test::READER_MISSING) GTEST_SKIP() << run.errors;
        ASSERT_EQ(run.status, 0) << reader << ": " << run.errors;
        ASSERT_EQ(run.records.size(), names.size()) << reader;
        for (std::size_t m = 0; m < names.size(); ++m) {
            const std::vector<std::string>& record = run.records[m];
            ASSERT_GE(record.size(), 2u) << reader;
            EXPECT_EQ(record[0], names[m]) << reader;
            EXPECT_EQ(record[1], rows.rows[m].text) << reader << " " << names[m];
            // Four fields mean that the reader also reports checksums, the declared one before the
            // computed one. A record without them is checked by name and residues alone.
            if (record.size() == 4) {
                EXPECT_EQ(record[2], record[3]) << "declared and computed checksum of " << names[m];
                EXPECT_EQ(record[2], std::to_string(msfChecksum(rows.rows[m].text)));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MsfReadBack,
                         testing::Values(ReadBackCase{"ThreeMembers", test::buildThreeMemberAlignment},
                                         ReadBackCase{"Names", buildNamesAlignment}),
                         [](const testing::TestParamInfo<ReadBackCase>& param) {
                             return std::string(param.param.label);
                         });

// Just the last extension is taken off for the first line: run.v1.msf becomes run.v1.
TEST(Msf, HeaderNamesTheFileWithAndWithoutItsExtensionAndTheClockTime) {
    AlignmentFixture f;
    f.addMember("a", 'A', "ACDEF");
    f.setCells({{0, 1, 2, 3, 4}});
    f.addBlock(0, 4);
    test::TempDir dir;
    const std::string path = dir.file("run.v1.msf");
    // The two clock readings enclose the write, which may fall into a later second than the first.
    // The loop below therefore accepts any second between them.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(writeMsf(path, f.alignment()), 1);
    const std::time_t after = std::time(nullptr);
    const std::string text = test::readFile(path);
    const std::string head = "MSF of: " + dir.file("run.v1") + " from:    1 to:    5\n" + path + " MSF:    5  Type: P ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    // The date has 18 characters: nine for day, month and year, a blank, and eight for the time.
    // The head before it must match first, or this offset would point elsewhere.
    const std::string date = text.substr(head.size(), 18);
    std::tm local{};
    bool matches = false;
    for (std::time_t t = before; t <= after && !matches; ++t) {
        localtime_r(&t, &local);
        matches = date == msfDate(local);
    }
    EXPECT_TRUE(matches) << date;
    EXPECT_EQ(text.substr(head.size() + 18, 19), "  Check: 9999  ..\n\n");
}

TEST(Msf, UnwritableFileGivesZero) {
    AlignmentFixture f;
    f.addMember("a", 'A', "AC");
    f.setCells({{0, 1}});
    f.addBlock(0, 1);
    test::TempDir dir;
    // The parent directory does not exist and is not created, so the file cannot be opened. Both
    // forms of writeMsf report that as 0, where a written file gives 1.
    EXPECT_EQ(writeMsf(dir.file("missing/out.msf"), f.alignment(), fixedTime()), 0);
    EXPECT_EQ(writeMsf(dir.file("missing/out.msf"), f.alignment()), 0);
}

}  // namespace
}  // namespace vorn
