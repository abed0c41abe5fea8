// Runs of the real binary: option sources, their messages, the job counter and the closing line.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

// Starts the vorn binary with chosen arguments, VORN_PARAMS and files, and compares its exit
// status and output streams with texts built here. A table of rejected runs goes through one
// parameterised test that fills a fresh directory, sets the environment and runs the program
// there. The later tests let jobs start, mostly on files that don't exist, to pin down the
// progress counter, the closing line and the command line echoed for a job. The expected statuses
// separate a bare call (1), rejected options (2) and jobs that could load nothing (3).
const std::string USAGE = test::usageText();

const std::string NOT_RUN = "No alignments run.\n";
// Built from the strings above it, and the case table below is built from these in turn. Objects
// in one source file are initialised in order of definition, so moving this above NOT_RUN or USAGE
// would make it read a string that isn't constructed yet.
const std::string NOT_RUN_USAGE = NOT_RUN + USAGE;
// Ending for errors found in VORN_PARAMS: a short hint takes the place of the usage text, which
// follows errors on the command line.
const std::string NOT_RUN_PARAMS = NOT_RUN + "Check VORN_PARAMS.\n";

// A call without arguments is kept apart from a rejected one: status 1 rather than 2, and the
// usage text without the "No alignments run." line in front.
TEST(OptionsCli, BareInvocationPrintsUsageAndFails) {
    const test::RunResult result = test::runVorn({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, USAGE);
    EXPECT_EQ(result.err, "");
}

// One rejected run and what it must print. The table rows fill the fields by position, so a new or
// reordered field has to be matched in each row.
struct CliCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> params;  // VORN_PARAMS; unset when absent
    std::vector<std::pair<std::string, std::string>> files;  // written into the working directory
    std::string out;     // the whole standard output
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CliCase.
// With it, a failing case is reported by name instead of by a dump of its contents.
void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

class OptionRun : public testing::TestWithParam<CliCase> {};

// The rows rely on the order of passes: the command line comes first, and if it fails, VORN_PARAMS
// adds no messages. Lines starting with " * " are notes after which reading goes on; "** " lines
// reject the run. For "-t 257 -t 2 -o x", 257 is above 256 and is ignored but still counts as
// given, so the 2 is ignored as well; with no structure file, "Nothing to do" then rejects the
// run.
TEST_P(OptionRun, PrintsItsMessagesAndExitsRejected) {
    const CliCase& c = GetParam();
    test::TempDir dir;
    // Rows name their list files without a directory, as in "-L jobs.lst", which works because the
    // program is run inside this same directory.
    for (const auto& [name, content] : c.files) test::writeFile(dir.file(name), content);
    std::map<std::string, std::string> env;
    // The variable is added only when the row has a value, since an absent VORN_PARAMS and an
    // empty one are different inputs.
    if (c.params) env["VORN_PARAMS"] = *c.params;
    const test::RunResult result = test::runVorn(c.args, dir.path(), env);
    EXPECT_EQ(result.status, 2);
    // The whole text is compared, so an extra message, a missing one or a changed order fails the
    // case.
    EXPECT_EQ(result.out, c.out);
}

// Runs that end before any job, so standard output holds only the messages of the option sources.
const CliCase ERROR_PATH_CASES[] = {
    {"InvalidFlagValue", {"-v2", "a.pdb"}, std::nullopt, {}, "** Invalid parameter value: -v2.\n" + NOT_RUN_USAGE},
    {"InvalidFlagValueInVornParams", {"a.pdb"}, "-v2", {}, "** Invalid parameter value: -v2.\n" + NOT_RUN_PARAMS},
    {"DuplicateFlagOnCommandLine", {"-s0", "-s1", "a.pdb"}, std::nullopt, {}, "** Duplicate option: -s.\n" + NOT_RUN_USAGE},
    {"DuplicateFlagInVornParamsIsSilent", {"-o", "x"}, "-s0 -s1", {}, "** Nothing to do.\n" + NOT_RUN_USAGE},
    {"FileInVornParams",
     {"-o", "x", "a.pdb"},
     "-b1 b.pdb\t c.pdb",
     {},
     "** Can't specify pdb file in VORN_PARAMS (b.pdb).\n** Can't specify pdb file in VORN_PARAMS (c.pdb).\n" +
         NOT_RUN_PARAMS},
    {"ListInVornParams", {"a.pdb"}, "-L jobs.lst", {}, "** List files not allowed in VORN_PARAMS.\n" + NOT_RUN_PARAMS},
    {"CutoffTwice", {"-c", "4", "-c", "6", "a.pdb"}, std::nullopt, {}, "** Only one -c occurance allowed.\n" + NOT_RUN_USAGE},
    {"CutoffTwiceAcrossSourcesIsSilent", {"-c", "4", "-o", "x"}, "-c 6", {}, "** Nothing to do.\n" + NOT_RUN_USAGE},
    {"SmallNegativeCutoffAccepted",
     {"-c", "-0.5"},
     std::nullopt,
     {},
     " * No output name specified. Using VornAlignment.\n** Nothing to do.\n" + NOT_RUN_USAGE},
    {"CutoffBelowMinusOne", {"-c", "-1.5", "a.pdb"}, std::nullopt, {}, "** Invalid cutoff value.\n" + NOT_RUN_USAGE},
    {"CutoffWithTrailingText", {"-c", "4.5A", "a.pdb"}, std::nullopt, {}, "** Invalid cutoff value.\n" + NOT_RUN_USAGE},
    {"CutoffNotANumber", {"-c", "nan", "a.pdb"}, std::nullopt, {}, "** Invalid cutoff value.\n" + NOT_RUN_USAGE},
    {"CutoffEmpty", {"-c", "", "a.pdb"}, std::nullopt, {}, "** Invalid cutoff value.\n" + NOT_RUN_USAGE},
    {"UnsupportedFormat", {"-f", "pdb,xyz", "a.pdb"}, std::nullopt, {}, "** Unsupported output format: xyz.\n" + NOT_RUN_USAGE},
    {"FormatNamesAreCaseSensitive", {"-f", "PDB", "a.pdb"}, std::nullopt, {}, "** Unsupported output format: PDB.\n" + NOT_RUN_USAGE},
    {"DuplicateFormat",
     {"-f", "pdb,pdb", "-o", "x"},
     std::nullopt,
     {},
     " * Duplicate output format ignored: pdb.\n** Nothing to do.\n" + NOT_RUN_USAGE},
    {"FormatAfterAllIsDuplicate",
     {"-f", "all,msf", "-o", "x"},
     std::nullopt,
     {},
     " * Duplicate output format ignored: msf.\n** Nothing to do.\n" + NOT_RUN_USAGE},
    {"FormatListTwice", {"-f", "all", "-f", "pdb", "a.pdb"}, std::nullopt, {}, "** Duplicate switch: -f.\n" + NOT_RUN_USAGE},
    {"ValidThreadCountIsQuiet", {"-t", "4", "-o", "x"}, std::nullopt, {}, "** Nothing to do.\n" + NOT_RUN_USAGE},
    {"ZeroThreadCount",
     {"-t", "0", "-o", "x"},
     std::nullopt,
     {},
     " * Thread count must be an integer between 1 and 256. Parameter ignored.\n** Nothing to do.\n" + NOT_RUN_USAGE},
    {"ThreadCountWithTrailingText",
     {"-t", "4x", "-o", "x"},
     std::nullopt,
     {},
     " * Thread count must be an integer between 1 and 256. Parameter ignored.\n** Nothing to do.\n" + NOT_RUN_USAGE},
    {"ThreadCountTwice",
     {"-t", "0x100", "-t", "2", "-o", "x"},
     std::nullopt,
     {},
     " * Only one -t occurance allowed. Second occurance ignored.\n** Nothing to do.\n" + NOT_RUN_USAGE},
    {"RejectedThreadCountStillCountsAsGiven",
     {"-t", "257", "-t", "2", "-o", "x"},
     std::nullopt,
     {},
     " * Thread count must be an integer between 1 and 256. Parameter ignored.\n"
     " * Only one -t occurance allowed. Second occurance ignored.\n** Nothing to do.\n" +
         NOT_RUN_USAGE},
    {"ValidThreadCountInVornParamsIsQuiet", {"-o", "x"}, "-t 4", {}, "** Nothing to do.\n" + NOT_RUN_USAGE},
    {"MissingArgument", {"-o"}, std::nullopt, {}, "** Argument for -o missing.\n" + NOT_RUN_USAGE},
    {"SecondLetterMissesArgument", {"-oc", "out"}, std::nullopt, {}, "** Argument for -c missing.\n" + NOT_RUN_USAGE},
    {"InvalidOptionsScanOn",
     {"-xsy", "-s", "a.pdb"},
     std::nullopt,
     {},
     "** Invalid option: x.\n** Invalid option: y.\n** Duplicate option: -s.\n" + NOT_RUN_USAGE},
    {"EveryMessageOfTheFailingPassAndNoneAfter",
     {"-v2", "-t", "0", "-s", "-s", "a.pdb"},
     "b.pdb",
     {},
     "** Invalid parameter value: -v2.\n * Thread count must be an integer between 1 and 256. Parameter ignored.\n"
     "** Duplicate option: -s.\n" +
         NOT_RUN_USAGE},
    {"NothingToDo", {"-s", "-o", "x", "-o", "y"}, std::nullopt, {}, "** Nothing to do.\n" + NOT_RUN_USAGE},
    {"DefaultPrefixBeforeNothingToDo",
     {"-"},
     std::nullopt,
     {},
     " * No output name specified. Using VornAlignment.\n** Nothing to do.\n" + NOT_RUN_USAGE},
    {"OutsideTextIsNeverAFormat",
     {"-f", "%s%n%s", "a.pdb"},
     "%n%s%x",
     {},
     "** Unsupported output format: %s%n%s.\n" + NOT_RUN_USAGE},
    {"OutsideTextInVornParamsIsNeverAFormat",
     {"a.pdb"},
     "%n%s%x",
     {},
     "** Can't specify pdb file in VORN_PARAMS (%n%s%x).\n" + NOT_RUN_PARAMS},
    {"MissingList", {"-L", "nowhere.lst", "a.pdb"}, std::nullopt, {}, "** Couldn't open list nowhere.lst for reading.\n" + NOT_RUN_USAGE},
    {"BlankOnlyList",
     {"-o", "x", "-L", "blank.lst"},
     std::nullopt,
     {{"blank.lst", "  \n\t \t\n \n"}},
     " * List file blank.lst is empty.\n** Nothing to do.\n" + NOT_RUN_USAGE},
    {"PrefixLineWithoutPrefix",
     {"-o", "x", "a.pdb", "-L", "jobs.lst"},
     std::nullopt,
     {{"jobs.lst", "b.pdb\n-o \t \n"}},
     "** Argument for -o missing in list jobs.lst.\n" + NOT_RUN_USAGE},
    // Huge arguments are reported whole and never overrun anything.
    {"HugeCutoff", {"-c", std::string(10000, '7'), "a.pdb"}, std::nullopt, {}, "** Invalid cutoff value.\n" + NOT_RUN_USAGE},
    {"HugeFormatName",
     {"-f", std::string(10000, 'f'), "a.pdb"},
     std::nullopt,
     {},
     "** Unsupported output format: " + std::string(10000, 'f') + ".\n" + NOT_RUN_USAGE},
    {"HugeThreadCount",
     {"-t", std::string(10000, '9'), "-o", "x"},
     std::nullopt,
     {},
     " * Thread count must be an integer between 1 and 256. Parameter ignored.\n** Nothing to do.\n" + NOT_RUN_USAGE},
    {"HugeListName",
     {"-L", std::string(10000, 'l'), "a.pdb"},
     std::nullopt,
     {},
     "** Couldn't open list " + std::string(10000, 'l') + " for reading.\n" + NOT_RUN_USAGE},
    {"HugeFileInVornParams",
     {"a.pdb"},
     std::string(10000, 'p'),
     {},
     "** Can't specify pdb file in VORN_PARAMS (" + std::string(10000, 'p') + ").\n" + NOT_RUN_PARAMS},
};

// The row's name replaces the default index, giving names such as
// ErrorPath/OptionRun.PrintsItsMessagesAndExitsRejected/ZeroThreadCount, which can be picked with
// a test filter and stay the same when rows are inserted.
INSTANTIATE_TEST_SUITE_P(ErrorPath, OptionRun, testing::ValuesIn(ERROR_PATH_CASES),
                         [](const testing::TestParamInfo<CliCase>& param) { return std::string(param.param.name); });


// "-o j1 f -o j2 f ..." for `count` jobs of one missing file each.
std::vector<std::string> jobArguments(int count) {
    // Each job gets its own prefix and its own file name, numbered from 1. A count of 2 gives "-o
    // j1 missing1.pdb -o j2 missing2.pdb". Callers may append further options after the last file.
    std::vector<std::string> args;
    for (int i = 1; i <= count; ++i) {
        args.push_back("-o");
        args.push_back("j" + std::to_string(i));
        args.push_back("missing" + std::to_string(i) + ".pdb");
    }
    return args;
}

// Failed jobs advance the counter too: none of the twelve files exists, yet it reaches 12/12 while
// the status is 3.
TEST(OptionsCli, JobCounterOfTwelveJobsIsRewrittenInPlace) {
    test::TempDir dir;
    const test::RunResult result = test::runVorn(jobArguments(12), dir.path());
    EXPECT_EQ(result.status, 3);
    // Every text has the same 34 characters, so each update backs up over the last one entirely
    // and never needs blanks.
    std::string expected = "Single threaded [ 0/12 alignments]";
    // One-digit counts are padded with a blank to the width of the total, which is what keeps the
    // text length constant.
    const char* const shown[] = {" 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", "10", "11", "12"};
    // Each step is 34 backspaces followed by 34 new characters. With the starting text and the
    // final newline, the whole stream is 34 + 12 * 68 + 1 = 851 characters.
    for (const char* count : shown) expected += std::string(34, '\b') + "Single threaded [" + count + "/12 alignments]";
    expected += "\n";
    EXPECT_EQ(result.err, expected);
}

TEST(OptionsCli, JobCounterOfNineJobsUsesOneDigit) {
    test::TempDir dir;
    const test::RunResult result = test::runVorn(jobArguments(9), dir.path());
    std::string expected = "Single threaded [0/9 alignments]";
    // The total has one digit here, so no padding is due and the text is 17 + 3 + 12 = 32
    // characters: the part up to the bracket, "0/9", and the rest. The number of backspaces must
    // follow that length.
    for (int i = 1; i <= 9; ++i) expected += std::string(32, '\b') + "Single threaded [" + std::to_string(i) + "/9 alignments]";
    EXPECT_EQ(result.err, expected + "\n");
}

// A single job shows no counter, so with progress on its error stream is just the newline. With
// -d0, from either option source, or when the options are rejected before a job starts, the stream
// must stay empty.
TEST(OptionsCli, ErrorStreamEndsWithNewlineOnlyWhenProgressIsShown) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string err;
        int status;
    };
    std::vector<std::string> twoJobsQuiet = jobArguments(2);
    // Placed after the last file on purpose: the switch must silence the counter for both jobs,
    // not just for arguments that follow it.
    twoJobsQuiet.push_back("-d0");
    const Case cases[] = {
        {{"-o", "one", "missing.pdb"}, {}, "\n", 3},
        {{"-o", "one", "-d0", "missing.pdb"}, {}, "", 3},
        {{"-o", "one", "missing.pdb"}, {{"VORN_PARAMS", "-d0"}}, "", 3},
        {twoJobsQuiet, {}, "", 3},
        {{"-v2"}, {}, "", 2},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const test::RunResult result = test::runVorn(c.args, dir.path(), c.env);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err) << c.args[0] << " " << c.args[1];
    }
}

// The closing line of runs whose jobs ran. Jobs whose files are missing end in errors.
TEST(OptionsCli, ClosingLineTellsHowJobsEnded) {
    // The middle of the output is left open, because a single job also prints its own messages
    // there; only the start and the end are fixed.
    struct Case {
        std::vector<std::string> args;
        std::string head;     // what the options print before the first job
        std::string closing;  // the last line
    };
    // The closing line depends on the number of jobs: a lone failed job gives "No alignments
    // run.", while two jobs, x and y, give "Done, but some problems logged." The last row has a
    // file before its -o and still closes like a single job.
    const Case cases[] = {
        {{"-t", "4", "missing.pdb"}, " * No output name specified. Using VornAlignment.\n", "No alignments run.\n"},
        {{"-o", "x", "-o", "y", "missing.pdb"}, "", "Done, but some problems logged.\n"},
        {{"a.pdb", "-o", "out", "b.pdb"}, "", "No alignments run.\n"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const test::RunResult result = test::runVorn(c.args, dir.path());
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.out.substr(0, c.head.size()), c.head);
        // Must stop the test on failure: the subtraction below is unsigned, and for a shorter
        // output it would wrap to a huge position, making substr throw. Counting both lengths also
        // keeps the head and the closing line from overlapping.
        ASSERT_GE(result.out.size(), c.head.size() + c.closing.size());
        EXPECT_EQ(result.out.substr(result.out.size() - c.closing.size()), c.closing) << result.out;
    }
}

// With more than one job, the job echoes go to a log per prefix, as the next test reads them,
// which leaves standard output to the closing line.
TEST(OptionsCli, SeveralJobsWriteNothingButTheClosingLineToStandardOutput) {
    test::TempDir dir;
    const test::RunResult result = test::runVorn({"-t", "4", "-o", "x", "-o", "y", "missing.pdb"}, dir.path());
    EXPECT_EQ(result.out, "Done, but some problems logged.\n");
}

// The job driver echoes each job as a command line: the settings and files it was given.
TEST(OptionsCli, JobsReachTheDriverWithTheirSettingsAndFiles) {
    // Starts with a blank because it is appended directly to the prefix in the echo. The cutoff is
    // echoed with four decimals.
    const std::string defaults = " -s1 -v1 -r0 -l1 -d1 -b0 -p1 -c 5.0000 -f pdb,txt,fasta,spt";
    {
        test::TempDir dir;
        // Letters sharing one dash take their arguments in turn: in "-oc out 4.5", o gets "out"
        // and c gets "4.5". The settings from VORN_PARAMS are merged in: a bare -r turns the
        // default -r0 into -r1, and "all" is echoed as the seven format names.
        const test::RunResult result = test::runVorn({"-oc", "out", "4.5", "a.pdb"}, dir.path(), {{"VORN_PARAMS", "-r -f all"}});
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
                  "Vorn -o out -s1 -v1 -r1 -l1 -d1 -b0 -p1 -c 4.5000 -f pdb,txt,fasta,spt,msf,pir,spdbv a.pdb");
    }
    {
        test::TempDir dir;
        // The list opens two more jobs between the command line's own files. Blanks around a.pdb
        // and b.pdb are dropped, while the one after the comma in "c.pdb:A, " still shows in the
        // echo.
        test::writeFile(dir.file("jobs.lst"), "-o one\n a.pdb\nb.pdb \n-o two\nc.pdb:A, \n");
        const test::RunResult result = test::runVorn({"-o", "base", "z.pdb", "-L", "jobs.lst", "y.pdb"}, dir.path());
        // A file joins the job opened last, even by a list: z.pdb belongs to base, but y.pdb,
        // given after the list, goes to two.
        const std::pair<const char*, std::string> echoes[] = {
            {"base.log", "Vorn -o base" + defaults + " z.pdb"},
            {"one.log", "Vorn -o one" + defaults + " a.pdb b.pdb"},
            {"two.log", "Vorn -o two" + defaults + " c.pdb:A,  y.pdb"},
        };
        for (const auto& [log, echo] : echoes) {
            const std::string text = test::readFile(dir.file(log));
            EXPECT_EQ(text.substr(0, text.find('\n')), echo) << log;
        }
    }
}

// The newline in front of each phrase makes it match only as a line of its own, not as the tail of
// a longer one. The size test comes first so that the unsigned subtraction can't wrap on short
// output.
bool endsWithClosingLine(const std::string& out) {
    for (const char* closing : {"\nDone.\n", "\nDone, but some problems logged.\n", "\nNo alignments run.\n"}) {
        const std::string line = closing;
        if (out.size() >= line.size() && out.compare(out.size() - line.size(), line.size(), line) == 0) return true;
    }
    return out == "Done.\n" || out == "No alignments run.\n";
}

TEST(OptionsCli, BadInputEndsNormally) {
    const std::string garbage = test::dataPath("bad/list_binary_garbage.lst");
    struct Run {
        std::vector<std::string> args;
        int status;  // no job can load anything: 3; rejected: 2
    };
    // The long names and the 5000 commas are accepted as options, so those runs fail only when
    // their files are loaded, with status 3. The 10000 unknown letters are rejected while the
    // options are read, with status 2.
    const Run runs[] = {
        {{"-o", "g", "-L", garbage}, 3},
        {{"-L", garbage, "-L", garbage, "-o", "second", "x.pdb"}, 3},
        {{"-o", std::string(10000, 'o'), "missing.pdb"}, 3},
        {{"-o", "p", std::string(10000, 'a') + ".pdb:" + std::string(5000, ',')}, 3},
        {{"-" + std::string(10000, 'y')}, 2},
    };
    for (const Run& run : runs) {
        test::TempDir dir;
        const test::RunResult result = test::runVorn(run.args, dir.path());
        // The label is cut to 20 characters, since the first argument of the last run is 10001
        // characters long.
        EXPECT_EQ(result.status, run.status) << run.args[0].substr(0, 20);
        // Jobs that ran end with a closing line, whereas a rejected command line ends with the
        // usage text, so either ending counts as a normal one.
        EXPECT_TRUE(endsWithClosingLine(result.out) || result.out.ends_with(USAGE)) << run.args[0].substr(0, 20);
    }
}

}  // namespace
}  // namespace vorn
