// Runs of the real binary: the exit status that tells how a run ended, and the --help, -h and
// --version requests of the command line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

const std::string USAGE = test::usageText();

std::string zincFinger(const char* name) {
    return test::dataPath(std::string("zf/") + name + ".pdb");
}

std::string lastLine(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);  // the whole text when it has one line
}

struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> directories;  // made in the working directory, in place of result files
    int status;
    const char* closing;                    // the last line of standard output
    std::set<std::string> written;          // the files the working directory holds afterwards
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class ExitStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, TellsWhetherEveryResultFileWasWritten) {
    const StatusCase& c = GetParam();
    test::TempDir dir;
    for (const std::string& name : c.directories) ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0);
    std::vector<std::string> args = {"-d0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::RunResult result = test::runVorn(args, dir.path());
    EXPECT_EQ(result.status, c.status) << result.out;
    EXPECT_EQ(lastLine(result.out), c.closing) << result.out;
    EXPECT_EQ(test::filesIn(dir.path()), c.written);
}

const std::set<std::string> DEFAULT_FILES = {"P.pdb", "P.spt", "P.txt", "P.fasta"};

const StatusCase STATUS_CASES[] = {
    {"TwoChainsAligned", {"-o", "P", zincFinger("1ard"), zincFinger("1sp1")}, {}, 0, "Done.", DEFAULT_FILES},
    // A skipped file, a missing chain and a duplicate format are warnings; everything asked for is written.
    {"WarningsAlone",
     {"-f", "pdb,txt,fasta,spt,pdb", "-o", "P", "missing.pdb", zincFinger("1ard") + ":Q", zincFinger("1ard"),
      zincFinger("1sp1")},
     {},
     0,
     "Done.",
     DEFAULT_FILES},
    {"SeveralJobsAllWritten",
     {"-o", "a", zincFinger("1ard"), zincFinger("1sp1"), "-o", "b", zincFinger("1paa"), zincFinger("1sp1")},
     {},
     0,
     "Done.",
     {"a.log", "a.pdb", "a.spt", "a.txt", "a.fasta", "b.log", "b.pdb", "b.spt", "b.txt", "b.fasta"}},
    {"NothingLoaded", {"-o", "P", "missing.pdb", "other.pdb"}, {}, 3, "No alignments run.", {}},
    {"OneChainLoaded", {"-o", "P", zincFinger("1ard")}, {}, 3, "No alignments run.", {}},
    {"NothingAligned", {"-o", "P", zincFinger("1ard") + ":D(102-105)", zincFinger("1sp1")}, {}, 3, "Done.", {}},
    {"ReportNotWritable",
     {"-o", "P", zincFinger("1ard"), zincFinger("1sp1")},
     {"P.txt"},
     3,
     "Done.",
     {"P.pdb", "P.spt", "P.txt", "P.fasta"}},
    {"StructureFileNotWritable",
     {"-o", "P", zincFinger("1ard"), zincFinger("1sp1")},
     {"P.pdb"},
     3,
     "Done.",
     {"P.pdb", "P.spt", "P.txt", "P.fasta"}},
    {"BentFileNotWritable",
     {"-b1", "-f", "txt", "-o", "P", zincFinger("1ard"), zincFinger("1sp1")},
     {"P_bent.txt"},
     3,
     "Done.",
     {"P_bent.txt", "P.txt"}},
    // One failed job makes the run's status, whatever the others did; the closing line is as before.
    {"OneFailedJobAmongGoodOnes",
     {"-o", "a", zincFinger("1ard"), zincFinger("1sp1"), "-o", "b", "missing.pdb", "-o", "c", zincFinger("1paa"),
      zincFinger("1sp1")},
     {},
     3,
     "Done, but some problems logged.",
     {"a.log", "a.pdb", "a.spt", "a.txt", "a.fasta", "b.log", "c.log", "c.pdb", "c.spt", "c.txt", "c.fasta"}},
    {"JobWithoutFilesAmongGoodOnes",
     {"-o", "a", "-o", "b", zincFinger("1ard"), zincFinger("1sp1")},
     {},
     3,
     "Done, but some problems logged.",
     {"a.log", "b.log", "b.pdb", "b.spt", "b.txt", "b.fasta"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, ExitStatus, testing::ValuesIn(STATUS_CASES),
                         [](const testing::TestParamInfo<StatusCase>& param) { return std::string(param.param.name); });

// A file that can be created but not written to (a full disk) is as missing as one that cannot be
// created.
TEST(ExitStatusCli, FullDiskCountsAsAFileNotWritten) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this system";
    test::TempDir dir;
    ASSERT_EQ(symlink("/dev/full", dir.file("P.fasta").c_str()), 0);
    const test::RunResult result =
        test::runVorn({"-d0", "-o", "P", zincFinger("1ard"), zincFinger("1sp1")}, dir.path());
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.out.find("\n * Can't open P.fasta for writing.\n"), std::string::npos) << result.out;
    EXPECT_EQ(lastLine(result.out), "Done.");
    EXPECT_FALSE(test::readFile(dir.file("P.txt")).empty());
}

struct RequestCase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string listFile;  // written as x.lst when not empty
    int status;
    std::string out;  // the whole standard output
};

void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

class Request : public testing::TestWithParam<RequestCase> {};

TEST_P(Request, IsAnsweredOnStandardOutput) {
    const RequestCase& c = GetParam();
    test::TempDir dir;
    if (!c.listFile.empty()) test::writeFile(dir.file("x.lst"), c.listFile);
    const test::RunResult result = test::runVorn(c.args, dir.path(), c.env);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    if (c.status == 0) {
        EXPECT_TRUE(test::filesIn(dir.path()).empty());
    }
}

const std::string NOT_RUN_USAGE = "No alignments run.\n" + USAGE;

const RequestCase REQUEST_CASES[] = {
    {"Help", {"--help"}, {}, "", 0, USAGE},
    {"ShortHelp", {"-h"}, {}, "", 0, USAGE},
    {"Version", {"--version"}, {}, "", 0, "Vorn version 1.00 Multithreaded build.\n"},
    // A request among other options answers it alone: no message of the other tokens, no job.
    {"HelpAmongJobs", {"-v2", "-o", "x", "a.pdb", "--help", "b.pdb"}, {}, "", 0, USAGE},
    {"FirstRequestWins", {"--version", "-h"}, {}, "", 0, "Vorn version 1.00 Multithreaded build.\n"},
    // Only the exact tokens are requests; everything else keeps its scanning.
    {"HelpCombinedWithAFlag", {"-hs"}, {}, "", 2, "** Invalid option: h.\n" + NOT_RUN_USAGE},
    {"HelpTakenAsAnArgument", {"-L", "--help", "a.pdb"}, {}, "", 2, "** Couldn't open list --help for reading.\n" + NOT_RUN_USAGE},
    // The token after -o is its prefix, also in a group of letters that take their arguments in order.
    {"HelpTakenAsAPrefix",
     {"-d0", "-co", "5", "--help", "missing.pdb"},
     {},
     "",
     3,
     "Vorn -o --help -s1 -v1 -r0 -l1 -d0 -b0 -p1 -c 5.0000 -f pdb,txt,fasta,spt missing.pdb\nLoading files...\n"
     " * Error reading missing.pdb, skipping.\n** No chains loaded, nothing to align.\nNo alignments run.\n"},
    {"HelpInVornParams",
     {"a.pdb"},
     {{"VORN_PARAMS", "--help"}},
     "",
     2,
     "** Invalid option: -.\n** Invalid option: h.\n** Invalid option: e.\nNo alignments run.\nCheck VORN_PARAMS.\n"},
    {"HelpInAListFile",
     {"-d0", "-o", "x", "-L", "x.lst"},
     {},
     "--help\n",
     3,
     "Vorn -o x -s1 -v1 -r0 -l1 -d0 -b0 -p1 -c 5.0000 -f pdb,txt,fasta,spt --help\nLoading files...\n"
     " * Error reading --help, skipping.\n** No chains loaded, nothing to align.\nNo alignments run.\n"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, Request, testing::ValuesIn(REQUEST_CASES),
                         [](const testing::TestParamInfo<RequestCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vorn
