// Runs of the real binary through the job driver: the echo line, the loading messages of chain
// lists on real entries, the refusals, search paths, and the log files of runs of several jobs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

// The option part of the echo line when a job sets no option itself. It starts with a blank so
// that it can follow "-o out" directly, and it holds -d1, so a job run with -d0 has to spell its
// echo line out.
const std::string DEFAULTS = " -s1 -v1 -r0 -l1 -d1 -b0 -p1 -c 5.0000 -f pdb,txt,fasta,spt";
// The last loading line of a job that goes on to the alignment. The Job test also uses it as a
// marker: a case whose loading text ends with it is compared as a prefix, and its status defaults
// to 0.
const std::string RUNNING = "Chains loaded, running alignment...\n";

// The parent directories are made first, so a case can place a file as deep as mirror/hp/ without
// listing that directory. The place also sets the file's new name, which the lookup cases depend
// on.
void copyData(const std::string& relative, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    test::writeFile(to, test::readFile(test::dataPath(relative)));
}

// Searches subdirectories too and returns paths that begin with the given directory, so they
// compare equal to dir.file(...). The iteration order is unspecified; the callers expect no log or
// a single one, so nothing is sorted.
std::vector<std::string> logFilesIn(const std::string& directory) {
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (entry.path().extension() == ".log") logs.push_back(entry.path().string());
    }
    return logs;
}

// One run of the binary and what it must print while loading. The status comes last and has a
// default, so a case that follows the usual rule leaves it out.
struct JobCase {
    const char* name;
    // At least one argument, none of them empty: the test looks at the front of the list and at
    // the first character of each. Anything starting with '-' counts as an option and is not
    // expected among the echoed files.
    std::vector<std::string> args;  // after "-o out"
    std::vector<std::pair<std::string, std::string>> data;  // tests/data file, place in the working directory
    std::vector<std::string> directories;                   // made in the working directory
    std::map<std::string, std::string> env;                 // "@" stands for the working directory
    // Ends with RUNNING, or with one of the REFUSED texts, which include the closing line of the
    // run.
    std::string loading;  // standard output after the echo line and "Loading files..."
    int status = -1;  // -1: 3 for a refused job, 0 for one that reaches the alignment
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const JobCase& c, std::ostream* out) { *out << c.name; }

class Job : public testing::TestWithParam<JobCase> {};

// A job that reaches the alignment is checked up to the line that hands it over; a refused job is
// checked to the closing line. A run of one job writes no log.
TEST_P(Job, EchoesItselfAndReportsItsLoading) {
    const JobCase& c = GetParam();
    test::TempDir dir;
    for (const auto& [from, to] : c.data) copyData(from, dir.file(to));
    for (const std::string& sub : c.directories) std::filesystem::create_directories(dir.file(sub));
    std::map<std::string, std::string> env;
    // The pair is taken by value because the case itself is const. Each "@" is replaced in turn:
    // "@/missing;@/first;;@/second" becomes three paths below the working directory, and the empty
    // entry between the two semicolons stays.
    for (auto [name, value] : c.env) {
        for (std::size_t at = value.find('@'); at != std::string::npos; at = value.find('@', at + 1)) {
            value.replace(at, 1, dir.path());
        }
        env[name] = value;
    }
    std::vector<std::string> args = {"-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::RunResult result = test::runVorn(args, dir.path(), env);

    // The echo names the options in a fixed form whatever was typed, followed by the file
    // arguments in their order. For {"-r1", "1tii.pdb:C(195-200)", ...} the expected line has -r1
    // in the place of -r0 and then the files.
    std::string echo = "Vorn -o out" + DEFAULTS;
    for (const std::string& arg : c.args) {
        if (arg.front() != '-') echo += " " + arg;
    }
    // Only -r1 as the first argument is carried over into the expected echo; a case with another
    // option, or with -r1 further back, needs its own handling here. The defaults stand before the
    // file names, so the first "-r0" found is the option.
    if (c.args.front() == "-r1") echo.replace(echo.find("-r0"), 3, "-r1");
    const std::string expected = echo + "\nLoading files...\n" + c.loading;
    // A status given by the case wins. Otherwise the end of the loading text decides: 0 after
    // RUNNING, 3 after a refusal.
    EXPECT_EQ(result.status, c.status >= 0 ? c.status : c.loading.ends_with(RUNNING) ? 0 : 3);
    // The alignment's own output follows the hand-over line, so only the beginning is compared.
    // Output shorter than expected fails the comparison, since substr stops at the end of the
    // text.
    if (c.loading.ends_with(RUNNING)) {
        EXPECT_EQ(result.out.substr(0, expected.size()), expected);
    } else {
        EXPECT_EQ(result.out, expected);
    }
    EXPECT_EQ(logFilesIn(dir.path()), std::vector<std::string>{});
}

// The first line is the job's message, the second the closing line of the run. In a run of several
// jobs the log holds the first line without the second.
const std::string REFUSED_NONE = "** No chains loaded, nothing to align.\nNo alignments run.\n";
const std::string REFUSED_ONE = "** Only one chain loaded, nothing to align.\nNo alignments run.\n";

// The list after the colon is 10,000 characters long: one chain that exists and 9,999 times one
// that does not.
std::string longChainList() {
    return "1hpv.pdb:A" + std::string(9999, 'Q');
}

// A repeated missing chain is reported once per mention, so 9,999 equal lines are expected. Only
// chain A loads, hence the refusal.
std::string longChainListMessages() {
    std::string text = "   Chain 1hpv:A loaded.\n";
    for (int i = 0; i < 9999; ++i) text += " * Couldn't find chain Q of 1hpv.pdb.\n";
    return text + REFUSED_ONE;
}

// The strings and functions used here must be defined above, as globals of one source file are
// initialized in order. Bad ranges have two wordings: one that cannot be read is quoted as typed,
// "1hpv.pdb:B(1-2147483648)", its end being one more than a 32-bit int holds, while one that is
// read but does not fit the chain is shown as "1tii:A (20-10)". Chains named twice load twice: in
// ChainListsWithRanges the trailing ",," adds the whole file once, after C's range.
const JobCase JOB_CASES[] = {
    {"TwoChainsOfOneFile",
     {"1hpv.pdb:A", "1hpv.pdb:B"},
     {{"1hpv.pdb", "1hpv.pdb"}},
     {},
     {},
     "   Chain 1hpv:A loaded.\n   Chain 1hpv:B loaded.\n" + RUNNING},
    {"WholeFileTakesTheNamedChainsOnly",
     {"1tii.pdb"},
     {{"1tii.pdb", "1tii.pdb"}},
     {},
     {},
     "   Chain 1tii:D loaded.\n   Chain 1tii:E loaded.\n   Chain 1tii:F loaded.\n   Chain 1tii:G loaded.\n"
     "   Chain 1tii:H loaded.\n   Chain 1tii:A loaded.\n   Chain 1tii:C loaded.\n" + RUNNING},
    {"ChainListsWithRanges",
     {"1tii.pdb:DQ,A(10-20)", "1tii.pdb:C( 195 - 200 ),,"},
     {{"1tii.pdb", "1tii.pdb"}},
     {},
     {},
     "   Chain 1tii:D loaded.\n * Couldn't find chain Q of 1tii.pdb.\n   Chain 1tii:A, residues 10-20 loaded.\n"
     "   Chain 1tii:C, residues 195-200 loaded.\n   Chain 1tii:D loaded.\n   Chain 1tii:E loaded.\n"
     "   Chain 1tii:F loaded.\n   Chain 1tii:G loaded.\n   Chain 1tii:H loaded.\n   Chain 1tii:A loaded.\n"
     "   Chain 1tii:C loaded.\n" + RUNNING},
    {"RangesThatSelectNothing",
     {"1tii.pdb:C(195-200)", "1tii.pdb:A(20-10)", "1tii.pdb:A(10-999)", "1tii.pdb:A(10-20", "1tii.pdb:C(10-20)"},
     {{"1tii.pdb", "1tii.pdb"}},
     {},
     {},
     "   Chain 1tii:C, residues 195-200 loaded.\n * Invalid range in 1tii:A (20-10).\n"
     " * Invalid range in 1tii:A (10-999).\n * Invalid range in 1tii.pdb:A(10-20.\n"
     " * Invalid range in 1tii:C (10-20).\n" + REFUSED_ONE},
    {"RangesAfterRenumbering",
     {"-r1", "1tii.pdb:C(195-200)", "1tii.pdb:C(10-20)"},
     {{"1tii.pdb", "1tii.pdb"}},
     {},
     {},
     " * Invalid range in 1tii:C (195-200).\n   Chain 1tii:C, residues 10-20 loaded.\n" + REFUSED_ONE},
    {"ModelsOfAnEnsemble",
     {"1s40:A:3", "1s40::2", "1s40:A:7", "1s40:A:11,B", "1s40:A:z,B"},
     {{"1s40.pdb.gz", "1s40.pdb.gz"}},
     {},
     {},
     "   Chain 1s40:A loaded (Model 3).\n   Chain 1s40:A loaded, model 2.\n   Chain 1s40:B loaded, model 2.\n"
     "   Chain 1s40:A loaded (Model 7).\n * Model 11 doesn't exist in 1s40.\n   Chain 1s40:B loaded.\n"
     " * Invalid model specified 1s40:A:z,B.\n" + RUNNING,
     3},  // the DNA chains of 1s40 cannot be aligned
    {"DirectoryGivenAsAFile",
     {"dir.pdb", "1hpv.pdb:A"},
     {{"1hpv.pdb", "1hpv.pdb"}},
     {"dir.pdb"},
     {},
     " * Error reading dir.pdb, skipping.\n   Chain 1hpv:A loaded.\n" + REFUSED_ONE},
    {"DriveLetterRuleOnAPathThatHasNone",
     {"C:/1hpv.pdb:B", "C:/1hpv.pdb"},
     {{"1hpv.pdb", "C:/1hpv.pdb"}},
     {},
     {},
     "   Chain 1hpv:B loaded.\n   Chain 1hpv:A loaded.\n   Chain 1hpv:B loaded.\n" + RUNNING},
    {"TenThousandCharacterChainList", {longChainList()}, {{"1hpv.pdb", "1hpv.pdb"}}, {}, {}, longChainListMessages()},
    {"UnbalancedBrackets",
     {"1hpv.pdb:A((1-5)", "1hpv.pdb:A(1-5))", "1hpv.pdb:(((", "1hpv.pdb:B(1-5"},
     {{"1hpv.pdb", "1hpv.pdb"}},
     {},
     {},
     " * Invalid range in 1hpv.pdb:A((1-5).\n   Chain 1hpv:A, residues 1-5 loaded.\n"
     " * Couldn't find chain ) of 1hpv.pdb.\n * Invalid range in 1hpv.pdb:(((.\n"
     " * Invalid range in 1hpv.pdb:B(1-5.\n" + REFUSED_ONE},
    {"HugeRangeNumbers",
     {"1hpv.pdb:A(99999999999999999999-1)", "1hpv.pdb:B(1-2147483648)", "1hpv.pdb:B(-2147483648-2147483647)"},
     {{"1hpv.pdb", "1hpv.pdb"}},
     {},
     {},
     " * Invalid range in 1hpv.pdb:A(99999999999999999999-1).\n * Invalid range in 1hpv.pdb:B(1-2147483648).\n"
     " * Invalid range in 1hpv:B (-2147483648-2147483647).\n" + REFUSED_NONE},
    {"PercentSignsArePrintedAsTheyAre",
     {"a%s%n.pdb:%", "b%d.pdb"},
     {},
     {},
     {},
     " * Error reading a%s%n.pdb, skipping.\n * Error reading b%d.pdb, skipping.\n" + REFUSED_NONE},
    {"SearchPathWithSeveralEntries",
     {"1tii:C", "sub/1hpv:B"},
     {{"1tii.pdb", "second/1tii.pdb"}, {"1hpv.pdb", "second/sub/pdb1hpv.ent"}},
     {"first"},
     {{"VORN_SEARCH_PATH", "@/missing;@/first;;@/second"}},
     "   Chain 1tii:C loaded.\n   Chain 1hpv:B loaded.\n" + RUNNING},
    {"MirrorSubdirectory",
     {"1hpv:A", "pdb1hpv.ent:B"},
     {{"1hpv.pdb", "mirror/hp/pdb1hpv.ent"}},
     {},
     {{"VORN_PDB_PATH", "@/mirror"}},
     "   Chain 1hpv:A loaded.\n   Chain pdb1hpv:B loaded.\n" + RUNNING},
    {"CompressedEntryInTheMirror",
     {"1hpv:A", "1hpv:B"},
     {{"compressed/1hpv.pdb.gz", "mirror/hp/pdb1hpv.ent.gz"}},
     {},
     {{"VORN_PDB_PATH", "@/mirror"}},
     "   Chain 1hpv:A loaded.\n   Chain 1hpv:B loaded.\n" + RUNNING},
    {"AbsolutePathIsNotSearched",
     {"/nonexistent/1hpv.pdb:A"},
     {{"1hpv.pdb", "1hpv.pdb"}, {"1hpv.pdb", "mirror/hp/1hpv.pdb"}},
     {},
     {{"VORN_SEARCH_PATH", "@"}, {"VORN_PDB_PATH", "@/mirror"}},
     " * Error reading /nonexistent/1hpv.pdb, skipping.\n" + REFUSED_NONE},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Job, testing::ValuesIn(JOB_CASES),
                         [](const testing::TestParamInfo<JobCase>& param) { return param.param.name; });

TEST(JobCli, UnreadableFileIsSkipped) {
    test::TempDir dir;
    copyData("1hpv.pdb", dir.file("locked.pdb"));
    chmod(dir.file("locked.pdb").c_str(), 0);
    // A privileged user such as root can open the file despite mode 0, and the binary would then
    // load it; the probe detects this and skips the test.
    if (std::FILE* probe = std::fopen(dir.file("locked.pdb").c_str(), "rb")) {
        std::fclose(probe);
        GTEST_SKIP() << "file permissions do not apply to this user";
    }
    const test::RunResult result = test::runVorn({"-o", "out", "locked.pdb"}, dir.path());
    EXPECT_EQ(result.out, "Vorn -o out" + DEFAULTS + " locked.pdb\nLoading files...\n"
                          " * Error reading locked.pdb, skipping.\n" + REFUSED_NONE);
}

// In a run of several jobs each job writes only to its own log; standard output holds the closing
// line alone and standard error the job counter.
TEST(JobCli, SeveralJobsWriteTheirMessagesToTheirOwnLogs) {
    test::TempDir dir;
    copyData("1hpv.pdb", dir.file("1hpv.pdb"));
    // The list file carries its own -o, so it starts a third job instead of adding a file to y.
    test::writeFile(dir.file("jobs.lst"), "-o z\n1hpv.pdb:B(1-9)\n");
    const test::RunResult result =
        test::runVorn({"-o", "x", "1hpv.pdb:A", "-o", "y", "missing.pdb", "1hpv.pdb:Q", "-L", "jobs.lst"}, dir.path());
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "Done, but some problems logged.\n");
    // Only the end is compared, because the counter is rewritten as the jobs finish. It counts
    // refused jobs too: all three are refused and it still reaches 3/3.
    EXPECT_TRUE(result.err.ends_with("Single threaded [3/3 alignments]\n")) << result.err;
    EXPECT_EQ(test::readFile(dir.file("x.log")), "Vorn -o x" + DEFAULTS + " 1hpv.pdb:A\nLoading files...\n"
                                                 "   Chain 1hpv:A loaded.\n"
                                                 "** Only one chain loaded, nothing to align.\n");
    EXPECT_EQ(test::readFile(dir.file("y.log")), "Vorn -o y" + DEFAULTS + " missing.pdb 1hpv.pdb:Q\nLoading files...\n"
                                                 " * Error reading missing.pdb, skipping.\n"
                                                 " * Couldn't find chain Q of 1hpv.pdb.\n"
                                                 "** No chains loaded, nothing to align.\n");
    EXPECT_EQ(test::readFile(dir.file("z.log")), "Vorn -o z" + DEFAULTS + " 1hpv.pdb:B(1-9)\nLoading files...\n"
                                                 "   Chain 1hpv:B, residues 1-9 loaded.\n"
                                                 "** Only one chain loaded, nothing to align.\n");
}

// The directory "nowhere" does not exist, so x.log cannot be opened. The messages of x then go
// nowhere: standard output has just the closing line, and -d0 leaves standard error empty.
TEST(JobCli, JobWhoseLogCannotBeCreatedRunsWithoutIt) {
    test::TempDir dir;
    copyData("1hpv.pdb", dir.file("1hpv.pdb"));
    const test::RunResult result =
        test::runVorn({"-d0", "-o", "nowhere/x", "1hpv.pdb:A", "-o", "y", "1hpv.pdb:B"}, dir.path());
    // Both jobs load a single chain and are refused, which alone gives status 3; the missing log
    // is not what this value shows.
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "Done, but some problems logged.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(logFilesIn(dir.path()), std::vector<std::string>{dir.file("y.log")});
    // The -d0 given before the first -o holds for the second job as well, so DEFAULTS, with its
    // -d1, does not fit here.
    EXPECT_EQ(test::readFile(dir.file("y.log")), "Vorn -o y -s1 -v1 -r0 -l1 -d0 -b0 -p1 -c 5.0000 -f pdb,txt,fasta,spt "
                                                 "1hpv.pdb:B\nLoading files...\n   Chain 1hpv:B loaded.\n"
                                                 "** Only one chain loaded, nothing to align.\n");
}

}  // namespace
}  // namespace vorn
