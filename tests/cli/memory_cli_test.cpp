// Runs of the real binary on inputs that would exhaust memory: files that decode to gigabytes of one
// line, endless input, huge mmCIF text fields, and a job too large for the memory it is given. In the
// normal build each run has an address-space limit, so a reader that held such a line would fail.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/pdb/compressed_streams.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

constexpr long long GIB = 1LL << 30;
constexpr long long LINE_BEYOND_LIMIT = (1 << 20) + 1;

std::string zincFinger(const char* name) {
    return test::dataPath(std::string("zf/") + name + ".pdb");
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.push_back(text.substr(start, end - start));
    }
    return result;
}

// The limit where the build allows one; the timeout only keeps a hang from stalling the suite.
test::RunLimits limits(long long addressSpace) {
    return test::RunLimits{test::addressSpaceLimitsWork() ? addressSpace : 0, 300};
}

// 1hpv.cif with a text field holding `field` right after its data_ line.
std::string cifWithTextField(const std::string& pattern, long long length) {
    const std::string cif = test::readFile(test::dataPath("cif/1hpv.cif"));
    const std::size_t firstLineEnd = cif.find('\n') + 1;
    return test::gzipOfRun(cif.substr(0, firstLineEnd) + "_vorn_test.note\n;", pattern, length,
                                       "\n;\n" + cif.substr(firstLineEnd));
}

struct InputCase {
    const char* name;
    // Writes the input into the directory; returns the file argument naming it.
    std::function<std::string(const test::TempDir&)> make;
    std::vector<std::string> loading;  // the loading messages of that argument
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class HugeInput : public testing::TestWithParam<InputCase> {};

// Each input sits beside two good chains, which are aligned as if it were not there.
TEST_P(HugeInput, EndsAtOnceAndTheGoodChainsAreAligned) {
    const InputCase& c = GetParam();
    test::TempDir dir;
    const std::string argument = c.make(dir);
    const test::RunResult run =
        test::runVorn({"-d0", "-t", "1", "-o", "P", argument, zincFinger("1ard"), zincFinger("1sp1")}, dir.path(), {},
                      limits(GIB));
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 4u + c.loading.size()) << run.out;
    const std::vector<std::string> loading(out.begin() + 2, out.begin() + 2 + static_cast<long>(c.loading.size()));
    EXPECT_EQ(loading, c.loading);
    EXPECT_EQ(out.back(), "Done.");
    EXPECT_NE(test::readFile(dir.file("P.fasta")).find(">1sp1:L"), std::string::npos);
}

const InputCase INPUT_CASES[] = {
    {"GzipOfTwoGigabytesOfOneLine",
     [](const test::TempDir& dir) {
         test::writeFile(dir.file("line.pdb.gz"), test::gzipOfRun("", "A", 2000000000LL, ""));
         return std::string("line.pdb.gz");
     },
     {" * Error reading line.pdb.gz, skipping."}},
    {"CompressOfTwoGigabytesOfOneLine",
     [](const test::TempDir& dir) {
         test::writeFile(dir.file("line.pdb.Z"), test::compressOfRun('A'));
         return std::string("line.pdb.Z");
     },
     {" * Error reading line.pdb.Z, skipping."}},
    // ATOM records, then a line without end: the records before it stand.
    {"PdbRecordsBeforeALineWithoutEnd",
     [](const test::TempDir& dir) {
         std::string records;
         for (const std::string& line : lines(test::readFile(test::dataPath("1hpv.pdb")))) {
             if (line.rfind("ATOM  ", 0) == 0 && line[21] == 'A') records += line + "\n";
         }
         test::writeFile(dir.file("cut.pdb.gz"), test::gzipOfRun(records, "A", 2000000000LL, ""));
         return std::string("cut.pdb.gz:A");
     },
     {"   Chain cut.pdb.gz:A loaded."}},
    {"EndlessInput", [](const test::TempDir&) { return std::string("/dev/zero"); },
     {" * Error reading /dev/zero, skipping."}},
    // 100 MB of text-field lines are read through (only the head of the field is kept) and the
    // chains after them load; one line beyond the limit makes the file unreadable.
    {"CifTextFieldOf100Megabytes",
     [](const test::TempDir& dir) {
         test::writeFile(dir.file("field.cif.gz"), cifWithTextField(std::string(79, 'x') + "\n", 100000000LL));
         return std::string("field.cif.gz:A");
     },
     {"   Chain field.cif.gz:A loaded."}},
    {"CifTextFieldOfOneLongLine",
     [](const test::TempDir& dir) {
         test::writeFile(dir.file("line.cif.gz"), cifWithTextField("x", LINE_BEYOND_LIMIT));
         return std::string("line.cif.gz");
     },
     {" * Error reading line.cif.gz, skipping."}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HugeInput, testing::ValuesIn(INPUT_CASES),
                         [](const testing::TestParamInfo<InputCase>& param) { return std::string(param.param.name); });

// A list file ends at a line beyond the limit; the lines before it stand.
TEST(MemoryCli, ListFileEndsAtALineBeyondTheLimit) {
    test::TempDir dir;
    const std::string before = zincFinger("1ard") + "\n" + zincFinger("1sp1") + "\n";
    test::writeFile(dir.file("files.lst.gz"),
                    test::gzipOfRun(before, "A", 2000000000LL, "\n" + zincFinger("1paa") + "\n"));
    const test::RunResult run = test::runVorn({"-d0", "-t", "1", "-o", "P", "-L", "files.lst.gz"}, dir.path(), {},
                                              limits(GIB));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(lines(run.out).front(), "Vorn -o P -s1 -v1 -r0 -l1 -d0 -b0 -p1 -c 5.0000 -f pdb,txt,fasta,spt " +
                                          zincFinger("1ard") + " " + zincFinger("1sp1"));
}

// Thirty million short lines (a gzip file of a quarter of a megabyte) do not fit in the limit: the run
// is refused, as for a list that cannot be opened, with its message.
TEST(MemoryCli, ListFileBeyondMemoryIsRefused) {
    if (!test::addressSpaceLimitsWork()) GTEST_SKIP() << "address-space limits break the sanitizers' shadow memory";
    test::TempDir dir;
    test::writeFile(dir.file("lines.lst.gz"), test::gzipOfRun("", "x\n", 60000000LL, ""));
    const test::RunResult run =
        test::runVorn({"-d0", "-o", "P", "-L", "lines.lst.gz", zincFinger("1ard")}, dir.path(), {}, limits(GIB));
    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 2u) << run.out;
    EXPECT_EQ(out[0], "** Out of memory while reading list lines.lst.gz.");
    EXPECT_EQ(out[1], "No alignments run.");
    EXPECT_EQ(test::filesIn(dir.path()), std::set<std::string>{"lines.lst.gz"});
}

// A job that needs more memory than there is ends alone, with its message, its status and no result
// file; the jobs before and after it write the files they write when run alone.
TEST(MemoryCli, JobOutOfMemoryBetweenTwoGoodJobsEndsAlone) {
    if (!test::addressSpaceLimitsWork()) GTEST_SKIP() << "address-space limits break the sanitizers' shadow memory";
    test::TempDir dir;
    // 60,000 copies of a 99-residue chain need far more than the limit.
    const std::string copies = test::dataPath("1hpv.pdb") + ":" + std::string(60000, 'A');
    const std::vector<std::string> a = {"-o", "a", zincFinger("1ard"), zincFinger("1sp1")};
    const std::vector<std::string> c = {"-o", "c", zincFinger("1paa"), zincFinger("1sp1")};
    std::vector<std::string> args = {"-d0", "-t", "1", "-b1"};
    args.insert(args.end(), a.begin(), a.end());
    args.insert(args.end(), {"-o", "b", copies});
    args.insert(args.end(), c.begin(), c.end());
    const test::RunResult run = test::runVorn(args, dir.path(), {}, limits(GIB / 2));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "Done, but some problems logged.\n");
    const std::vector<std::string> log = lines(test::readFile(dir.file("b.log")));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "** Out of memory while aligning b.");

    std::set<std::string> expected = {"a.log", "b.log", "c.log"};
    for (const char* job : {"a", "c"}) {
        for (const char* ending : {".pdb", ".spt", ".txt", ".fasta", "_bent.pdb", "_bent.spt", "_bent.txt", "_bent.fasta"}) {
            expected.insert(std::string(job) + ending);
        }
    }
    EXPECT_EQ(test::filesIn(dir.path()), expected);

    for (const std::vector<std::string>& job : {a, c}) {
        test::TempDir alone;
        std::vector<std::string> single = {"-d0", "-t", "1", "-b1"};
        single.insert(single.end(), job.begin(), job.end());
        ASSERT_EQ(test::runVorn(single, alone.path()).status, 0);
        for (const std::string& name : test::filesIn(alone.path())) {
            EXPECT_EQ(test::readFile(dir.file(name)), test::readFile(alone.file(name))) << name;
        }
    }
}

// Alone, on several threads, the job ends the run with its message on the console and the closing
// line of a run that aligned nothing; it leaves no file behind.
TEST(MemoryCli, SingleJobOutOfMemoryEndsWithItsMessage) {
    if (!test::addressSpaceLimitsWork()) GTEST_SKIP() << "address-space limits break the sanitizers' shadow memory";
    test::TempDir dir;
    const std::string copies = test::dataPath("1hpv.pdb") + ":" + std::string(60000, 'A');
    const test::RunResult run =
        test::runVorn({"-d0", "-v0", "-t", "4", "-b1", "-o", "b", copies}, dir.path(), {}, limits(GIB / 2));
    EXPECT_EQ(run.status, 3);
    const std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 2u) << run.out;
    EXPECT_EQ(out[out.size() - 2], "** Out of memory while aligning b.");
    EXPECT_EQ(out.back(), "No alignments run.");
    EXPECT_TRUE(test::filesIn(dir.path()).empty());
}

}  // namespace
}  // namespace vorn
