/*
 * Checks how command line arguments, a VORN_PARAMS string and list files become jobs and settings.
 * The helper parse() calls parseRun with stdout captured, so a test can compare the result and the
 * printed messages of the same call. describeJobs and describeSettings flatten that result into
 * one string, which lets a table row state a whole outcome and makes a failure show the
 * neighbouring values too. The tables drive parameterized tests; separate tests cover errors, the
 * length bound of VORN_PARAMS, a binary list and the choice of the thread count.
 */
#include "app/options.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/processor_count.hpp"
#include "base/console_log.hpp"
#include "pdb/input_stream.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::StdoutCapture;

// Keeps the outcome and the printed text of one parse together, so that a failed expectation on
// jobs or settings can show the messages that explain it.
struct Parsed {
    ParsedRun run;
    std::string messages;
};

// The VORN_PARAMS text is handed over as an argument, so the tests need not change the process
// environment; null means that this source is absent.
Parsed parse(const std::vector<std::string>& arguments, const char* vornParams = nullptr) {
    // The capture has to start before parseRun, otherwise the messages printed while parsing would
    // miss it.
    StdoutCapture capture;
    ParsedRun run = parseRun(arguments, vornParams);
    // Braced initializers are evaluated from left to right, and parseRun has returned by now, so
    // finish() collects everything the parse printed.
    return {std::move(run), capture.finish()};
}

// "prefix: file file" per job, jobs separated by " | "; a job without prefix shows "-".
std::string describeJobs(const std::vector<JobSpec>& jobs) {
    std::string text;
    for (const JobSpec& job : jobs) {
        // Each job adds at least a colon, so text is empty only before the first job and no
        // separator is written in front of it.
        if (!text.empty()) text += " | ";
        text += job.prefix ? *job.prefix : "-";
        text += ":";
        // The brackets make an empty file name visible: a job with one empty name reads "x: []", a
        // job without files "x:".
        for (const std::string& file : job.files) text += " [" + file + "]";
    }
    return text;
}

// Writes each setting as a letter and its value, so the built-in defaults read "s1 v1 r0 l1 d1 b0
// p1 c5 f0xf t0". A field no source has set shows its marker: -1 for the flags and the cutoff,
// 0xffffffff for the formats, 0 for the threads. guideTreeSchedule is not part of the text;
// ScheduleFlag compares it directly.
std::string describeSettings(const RunSettings& s) {
    // With 32-bit integers the longest text needs about 130 characters: seven flags of up to 13
    // with letter and blank, then cutoff, formats and thread count. A new field has to fit in the
    // rest, because snprintf cuts off what does not.
    char text[160];
    // %g drops trailing zeros, so a cutoff of 5.0 reads c5 and 2.5 reads c2.5. %#x writes no 0x in
    // front of zero, so an empty format set reads f0.
    std::snprintf(text, sizeof text, "s%i v%i r%i l%i d%i b%i p%i c%g f%#x t%u", s.readSeqres, s.announceChains,
                  s.renumberResidues, s.relabelChains, s.showProgress, s.writeBent, s.addPartialPositions,
                  s.cutoff, static_cast<unsigned>(s.formats), s.threadCount);
    return text;
}

struct ListLineCase {
    const char* name;
    std::string line;
    std::string text;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of the
// case type. Without it a failure would show the bytes of the struct instead of the case name.
void PrintTo(const ListLineCase& c, std::ostream* os) {
    *os << c.name;
}

class ListLine : public testing::TestWithParam<ListLineCase> {};

TEST_P(ListLine, KeepsOnlyTheFileArgument) {
    EXPECT_EQ(std::string(listLineText(GetParam().line)), GetParam().text);
}

// Tabs and blanks go at both ends, except for one blank directly after a colon or comma, where it
// is a chain identifier. In "x.pdb:   " the first of the three blanks stays and the other two go,
// giving "x.pdb: ". A tab in the same place is not a chain and is removed.
const ListLineCase LIST_LINES[] = {
    {"Plain", "a.pdb", "a.pdb"},
    {"LeadingBlanksAndTabs", " \t  a.pdb", "a.pdb"},
    {"TrailingBlanksAndTabs", "a.pdb \t \t", "a.pdb"},
    {"BlankAfterColonIsAChain", "x.pdb:A, ", "x.pdb:A, "},
    {"BlankAfterColonStaysWhenTabsFollow", "x.pdb: \t", "x.pdb: "},
    {"OnlyTheBlankRightAfterTheColonStays", "x.pdb:   ", "x.pdb: "},
    {"TabAfterCommaGoes", "x.pdb:A,\t", "x.pdb:A,"},
    {"BlanksOnly", "   \t ", ""},
    {"InnerBlanksStay", "my file.pdb : A", "my file.pdb : A"},
};

// The case name becomes part of the test name, so within a table names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Options, ListLine, testing::ValuesIn(LIST_LINES),
                         [](const testing::TestParamInfo<ListLineCase>& param) { return std::string(param.param.name); });

struct JobCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* vornParams;
    std::string jobs;  // describeJobs of the result
    // Expected ParsedRun::ready: 1 if at least one job has a file and nothing failed, 0 for a run
    // without any file.
    int ready;
};

void PrintTo(const JobCase& c, std::ostream* os) {
    *os << c.name;
}

class JobBuilding : public testing::TestWithParam<JobCase> {};

TEST_P(JobBuilding, BuildsJobsFromPrefixesAndFileArguments) {
    const JobCase& c = GetParam();
    const Parsed parsed = parse(c.arguments, c.vornParams);
    EXPECT_EQ(describeJobs(parsed.run.jobs), c.jobs) << parsed.messages;
    EXPECT_EQ(parsed.run.ready, c.ready) << parsed.messages;
}

// Files given before the first -o wait for it and join its job; each further -o opens a new job.
// In "-oc out 4.5 a.pdb" the letters take the following arguments in their own order: o gets
// "out", c gets "4.5", and a.pdb is left as a file. A prefix from VORN_PARAMS counts only if the
// command line has none, and VornAlignment is used when neither gives one.
const JobCase JOB_CASES[] = {
    {"FilesBeforeFirstPrefixJoinItsJob", {"a.pdb", "-o", "out", "b.pdb"}, nullptr, "out: [a.pdb] [b.pdb]", 1},
    {"SecondPrefixStartsJob", {"-o", "x", "-o", "y", "c.pdb"}, nullptr, "x: | y: [c.pdb]", 1},
    {"ArgumentsTakenInLetterOrder", {"-oc", "out", "4.5", "a.pdb"}, nullptr, "out: [a.pdb]", 1},
    {"DefaultPrefix", {"a.pdb:A"}, nullptr, "VornAlignment: [a.pdb:A]", 1},
    {"PrefixFromVornParamsWhenCommandLineHasNone", {"a.pdb"}, "-o fromenv", "fromenv: [a.pdb]", 1},
    {"PrefixInVornParamsIgnoredAfterCommandLinePrefix", {"-o", "x", "a.pdb"}, "-o other", "x: [a.pdb]", 1},
    {"LoneDashIgnored", {"-", "-o", "x", "a.pdb"}, nullptr, "x: [a.pdb]", 1},
    {"EmptyArgumentIsAFile", {"-o", "x", ""}, nullptr, "x: []", 1},
    {"NoFileAnywhere", {"-o", "x", "-o", "y"}, nullptr, "x: | y:", 0},
    {"ThirdJobKeepsOwnFiles", {"-o", "a", "1", "-o", "b", "-o", "c", "2", "3"}, nullptr, "a: [1] | b: | c: [2] [3]", 1},
};

INSTANTIATE_TEST_SUITE_P(Options, JobBuilding, testing::ValuesIn(JOB_CASES),
                         [](const testing::TestParamInfo<JobCase>& param) { return std::string(param.param.name); });

// The sources are read in the order command line, VORN_PARAMS, built-in defaults, and a later one
// fills only what is still unset. With "-s1 -c 2.5" against "-s0 -c 3 -b" the result has s1 and
// c2.5 from the command line, b1 from VORN_PARAMS and the defaults for the rest.
struct SettingsCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* vornParams;
    std::string settings;  // describeSettings of the result
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingSources : public testing::TestWithParam<SettingsCase> {};

// A value equal to the unset marker cannot be told from a missing one, so "-c -1" and "-t 0" let
// VORN_PARAMS decide, giving c2 and t4. A cutoff of 0 is different from the marker and therefore
// counts as set.
TEST_P(SettingSources, FirstSourceThatSetsAValueWins) {
    const SettingsCase& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    // Without a file the run would not be ready. It goes last, after options that already have
    // their arguments, so no option can take it as its own.
    arguments.push_back("a.pdb");
    const Parsed parsed = parse(arguments, c.vornParams);
    EXPECT_EQ(parsed.run.ready, 1) << parsed.messages;
    EXPECT_EQ(describeSettings(parsed.run.settings), c.settings) << parsed.messages;
}

// Formats are bits: pdb is 0x1 and msf 0x10, so ",pdb,,msf," gives 0x11. "all" covers 0xffff;
// html, pml and nwk lie above it and have to be named, hence 0x6ffff for "all,pml,nwk". Thread
// counts follow the C prefixes, so 0x10 is 16 and 010 is 8. Negating 18446744073709551615 in
// unsigned 64-bit arithmetic would give 1, a valid count; the last case expects 4294967295
// instead.
const SettingsCase SETTINGS_CASES[] = {
    {"BuiltInDefaults", {}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0xf t0"},
    {"FlagWithoutDigitIsOne", {"-rs0"}, nullptr, "s0 v1 r1 l1 d1 b0 p1 c5 f0xf t0"},
    {"EveryFlagInOneToken", {"-r1s0l0d0b1p0v0"}, nullptr, "s0 v0 r1 l0 d0 b1 p0 c5 f0xf t0"},
    {"CommandLineBeatsVornParams", {"-s1", "-c", "2.5"}, "-s0 -c 3 -b", "s1 v1 r0 l1 d1 b1 p1 c2.5 f0xf t0"},
    {"FirstValueInVornParamsKept", {}, "-s0 -s1 -f msf -f pdb", "s0 v1 r0 l1 d1 b0 p1 c5 f0x10 t0"},
    {"TabsSeparateVornParams", {}, "\t-b1\t\t-c\t7 ", "s1 v1 r0 l1 d1 b1 p1 c7 f0xf t0"},
    {"SmallNegativeCutoffLeavesItUnset", {"-c", "-0.5"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0xf t0"},
    {"MinusOneCutoffAccepted", {"-c", "-1"}, "-c 2", "s1 v1 r0 l1 d1 b0 p1 c2 f0xf t0"},
    {"ZeroCutoffIsSet", {"-c", "0"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c0 f0xf t0"},
    {"ExponentCutoff", {"-c", "1e1"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c10 f0xf t0"},
    {"AllFormats", {"-f", "all"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0xffff t0"},
    {"ViewerFormatsOnlyWhenNamed", {"-f", "all,pml,nwk"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0x6ffff t0"},
    {"AllAndThePage", {"-f", "all,html"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0x1ffff t0"},
    {"AllKeepsAViewerFormatBeforeIt", {"-f", "nwk,all"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0x4ffff t0"},
    {"EmptyFormatPiecesSkipped", {"-f", ",pdb,,msf,"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0x11 t0"},
    {"DuplicateFormatKeptOnce", {"-f", "pdb,pdb"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0x1 t0"},
    {"EmptyFormatListSelectsNothing", {"-f", ","}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0 t0"},
    {"HexThreadCount", {"-t", "0x10"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0xf t16"},
    {"OctalThreadCount", {"-t", "010"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0xf t8"},
    {"RejectedThreadCountStillKept", {"-t", "300", "-t", "4"}, nullptr, "s1 v1 r0 l1 d1 b0 p1 c5 f0xf t300"},
    {"ZeroThreadCountLeavesItUnset", {"-t", "0"}, "-t 4", "s1 v1 r0 l1 d1 b0 p1 c5 f0xf t4"},
    {"NegativeThreadCountIsRejectedNotWrapped", {"-t", "-18446744073709551615"}, nullptr,
     "s1 v1 r0 l1 d1 b0 p1 c5 f0xf t4294967295"},
};

INSTANTIATE_TEST_SUITE_P(Options, SettingSources, testing::ValuesIn(SETTINGS_CASES),
                         [](const testing::TestParamInfo<SettingsCase>& param) { return std::string(param.param.name); });

// -q follows the rules of the other flag letters; the built-in defaults leave it unset, which
// selects the default schedule.
struct ScheduleFlagCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* vornParams;
    int value;             // guideTreeSchedule after the three sources
    std::string messages;  // everything the parse printed
};

void PrintTo(const ScheduleFlagCase& c, std::ostream* os) {
    *os << c.name;
}

class ScheduleFlag : public testing::TestWithParam<ScheduleFlagCase> {};

TEST_P(ScheduleFlag, FollowsTheRulesOfTheOtherFlags) {
    const ScheduleFlagCase& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    // A prefix and a file complete the job, so a message or a cleared ready can only come from the
    // options under test.
    arguments.insert(arguments.end(), {"-o", "x", "a.pdb"});
    const Parsed parsed = parse(arguments, c.vornParams);
    EXPECT_EQ(parsed.messages, c.messages);
    // Each message in this table is an error, and an error clears ready; the expected value
    // therefore follows from the message text.
    EXPECT_EQ(parsed.run.ready, c.messages.empty() ? 1 : 0) << parsed.messages;
    EXPECT_EQ(parsed.run.settings.guideTreeSchedule, c.value) << parsed.messages;
}

// A digit belongs to the letter before it, so "-rq1s0" sets r to 1 for lack of a digit, q to 1 and
// s to 0. A repeated flag keeps its first value in both sources, but only the command line reports
// it.
const ScheduleFlagCase SCHEDULE_FLAG_CASES[] = {
    {"UnsetByDefault", {}, nullptr, -1, ""},
    {"DigitOne", {"-q1"}, nullptr, 1, ""},
    {"WithoutDigitIsOne", {"-q"}, nullptr, 1, ""},
    {"DigitZero", {"-q0"}, nullptr, 0, ""},
    {"AmongOtherFlags", {"-rq1s0"}, nullptr, 1, ""},
    {"FromVornParams", {}, "-q1", 1, ""},
    {"CommandLineBeatsVornParams", {"-q0"}, "-q1", 0, ""},
    {"RepeatedInVornParamsKeepsTheFirstSilently", {}, "-q1 -q0", 1, ""},
    {"RepeatedOnCommandLine", {"-q1", "-q0"}, nullptr, 1, "** Duplicate option: -q.\n"},
    {"InvalidValue", {"-q2"}, nullptr, -1, "** Invalid parameter value: -q2.\n"},
};

INSTANTIATE_TEST_SUITE_P(Options, ScheduleFlag, testing::ValuesIn(SCHEDULE_FLAG_CASES),
                         [](const testing::TestParamInfo<ScheduleFlagCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(Options, ErrorStopsReadingAfterItsPassWithEveryMessageOfThatPass) {
    // errorCount is global and other tests in the same process raise it too, so only the
    // difference is meaningful.
    const int errorsBefore = errorCount;
    // Three mistakes sit among valid arguments, so the test sees that reading goes on to the end
    // of the command line. The VORN_PARAMS text holds a file and a list, both of which would be
    // reported if that source were read.
    const Parsed parsed = parse({"-v2", "-s", "-s", "-o", "x", "a.pdb", "-y"}, "b.pdb -L list");
    EXPECT_EQ(parsed.messages,
              "** Invalid parameter value: -v2.\n"
              "** Duplicate option: -s.\n"
              "** Invalid option: y.\n");
    EXPECT_EQ(errorCount - errorsBefore, 3);
    EXPECT_EQ(parsed.run.ready, 0);
    // paramsFailed is set only for errors from VORN_PARAMS; here they come from the command line.
    EXPECT_EQ(parsed.run.paramsFailed, 0);
    // Values given before the error keep them; the later sources were never read.
    EXPECT_EQ(describeSettings(parsed.run.settings), "s1 v-1 r-1 l-1 d-1 b-1 p-1 c-1 f0xffffffff t0");
    EXPECT_EQ(describeJobs(parsed.run.jobs), "x: [a.pdb]");
}

TEST(Options, ErrorInVornParamsIsMarkedAndSkipsTheBuiltInDefaults) {
    const Parsed parsed = parse({"-o", "x", "a.pdb"}, "-b -L list -v");
    EXPECT_EQ(parsed.messages, "** List files not allowed in VORN_PARAMS.\n");
    EXPECT_EQ(parsed.run.ready, 0);
    EXPECT_EQ(parsed.run.paramsFailed, 1);
    // b1 comes from before the rejected -L and v1 from after it, so the rest of VORN_PARAMS was
    // still read. The other fields keep their unset markers because the defaults were not applied.
    EXPECT_EQ(describeSettings(parsed.run.settings), "s-1 v1 r-1 l-1 d-1 b1 p-1 c-1 f0xffffffff t0");
}

// VORN_PARAMS is one line of options under the line reader's bound: up to it the value is read,
// beyond it not at all.
TEST(Options, VornParamsBeyondTheLineLimitIsNotRead) {
    // "-b1" and "x.pdb" take 8 characters and the padding fills the rest, so the first text is
    // exactly INPUT_LINE_LIMIT long. The second text has one blank more.
    const std::string padding(INPUT_LINE_LIMIT - std::string("-b1x.pdb").size(), ' ');
    const Parsed atLimit = parse({"-o", "x", "a.pdb"}, ("-b1" + padding + "x.pdb").c_str());
    // The complaint names the file at the very end of the text, which proves that the text was
    // read up to its last character.
    EXPECT_EQ(atLimit.messages, "** Can't specify pdb file in VORN_PARAMS (x.pdb).\n");
    const Parsed beyond = parse({"-o", "x", "a.pdb"}, ("-b1 " + padding + "x.pdb").c_str());
    EXPECT_EQ(beyond.messages, "");
    EXPECT_EQ(beyond.run.ready, 1);
    // The 0 is the built-in default: the -b1 at the front is dropped together with the rest
    // instead of being read from a shortened line.
    EXPECT_EQ(beyond.run.settings.writeBent, 0);
}

// List files are read through the input stream; each case writes its lists into a fresh directory.
struct ListCase {
    const char* name;
    std::vector<std::string> arguments;  // "@name" stands for the path of list `name`
    std::vector<std::pair<std::string, std::string>> lists;
    std::string jobs;
    std::string messages;  // "@" in it stands for the temporary directory
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class ListFiles : public testing::TestWithParam<ListCase> {};

TEST_P(ListFiles, AddFileArgumentsAndJobs) {
    const ListCase& c = GetParam();
    test::TempDir dir;
    for (const auto& [name, content] : c.lists) test::writeFile(dir.file(name), content);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
        // For an empty argument, argument[0] is the null character, so it passes through
        // unchanged.
        arguments.push_back(argument[0] == '@' ? dir.file(argument.substr(1)) : argument);
    }
    std::string messages;
    // The directory is known only at run time, so each "@" of the expected text is replaced here,
    // just before the comparison.
    for (char ch : c.messages) messages += ch == '@' ? dir.path() : std::string(1, ch);
    const Parsed parsed = parse(arguments);
    EXPECT_EQ(describeJobs(parsed.run.jobs), c.jobs);
    EXPECT_EQ(parsed.messages, messages);
}

// A "-o name" line acts like the option: it names the first job if no prefix came before, and
// otherwise opens a new job, which also takes the files that follow the list on the command line.
// The name must be set off by a blank or tab, so "-ofile.pdb" is a file. A "-L" line is a plain
// file argument, which keeps lists from nesting. A list without content gives a warning, a missing
// list an error.
const ListCase LIST_CASES[] = {
    {"JobsAfterCommandLinePrefix",
     {"-o", "base", "z.pdb", "-L", "@jobs.lst"},
     {{"jobs.lst", "-o one\na.pdb\nb.pdb\n-o two\nc.pdb:A\n"}},
     "base: [z.pdb] | one: [a.pdb] [b.pdb] | two: [c.pdb:A]",
     ""},
    {"FirstPrefixLineNamesFirstJob",
     {"z.pdb", "-L", "@jobs.lst", "y.pdb"},
     {{"jobs.lst", "-o one\r\na.pdb\r\n"}},
     "one: [z.pdb] [a.pdb] [y.pdb]",
     ""},
    {"TrimmedLinesAndKeptChainBlank",
     {"-o", "p", "-L", "@l.lst"},
     {{"l.lst", "  \tx.pdb:A, \n   \n\ty.pdb \t\n-o\t \tq r  \n"}},
     "p: [x.pdb:A, ] [y.pdb] | q r:",
     ""},
    {"PrefixLineNeedsBlankOrTab",
     {"-o", "p", "-L", "@l.lst"},
     {{"l.lst", "-ofile.pdb\n-o-x\n"}},
     "p: [-ofile.pdb] [-o-x]",
     ""},
    {"BareDashOIsMissingArgument",
     {"-o", "p", "a.pdb", "-L", "@l.lst"},
     {{"l.lst", "-o\n  -o  \t\n"}},
     "p: [a.pdb]",
     "** Argument for -o missing in list @/l.lst.\n** Argument for -o missing in list @/l.lst.\n"},
    {"BlankLinesOnlyIsEmpty",
     {"-o", "p", "a.pdb", "-L", "@blank.lst"},
     {{"blank.lst", "   \n\t\t\n \t \n"}},
     "p: [a.pdb]",
     " * List file @/blank.lst is empty.\n"},
    {"ZeroByteListIsEmpty",
     {"-o", "p", "a.pdb", "-L", "@empty.lst"},
     {{"empty.lst", ""}},
     "p: [a.pdb]",
     " * List file @/empty.lst is empty.\n"},
    {"SeveralListsInOrder",
     {"-o", "p", "-L", "@1.lst", "-L", "@2.lst", "tail.pdb"},
     {{"1.lst", "a.pdb\n-o q\n"}, {"2.lst", "b.pdb\n"}},
     "p: [a.pdb] | q: [b.pdb] [tail.pdb]",
     ""},
    {"ListNameMayNotNameAnotherList",
     {"-o", "p", "-L", "@1.lst"},
     {{"1.lst", "-L 2.lst\n"}, {"2.lst", "b.pdb\n"}},
     "p: [-L 2.lst]",
     ""},
    {"MissingList",
     {"-o", "p", "a.pdb", "-L", "@nowhere.lst"},
     {},
     "p: [a.pdb]",
     "** Couldn't open list @/nowhere.lst for reading.\n"},
};

INSTANTIATE_TEST_SUITE_P(Options, ListFiles, testing::ValuesIn(LIST_CASES),
                         [](const testing::TestParamInfo<ListCase>& param) { return std::string(param.param.name); });

TEST(Options, BinaryGarbageListGivesFileArgumentsWithoutLineBreaks) {
    const std::string path = test::dataPath("bad/list_binary_garbage.lst");
    const std::string bytes = test::readFile(path);
    ASSERT_FALSE(bytes.empty());
    const Parsed parsed = parse({"-o", "p", "-L", path});
    ASSERT_EQ(parsed.run.jobs.size(), 1u) << "the garbage holds no \"-o \" line";
    // Oracle: the lines of the file with something other than blanks and tabs on them.
    int expectedLines = 0;
    std::string current;
    // The extra step at i == bytes.size() ends a last line that has no line break. CR and LF both
    // end a line; the empty piece between the two of a CRLF pair is not counted.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n' || bytes[i] == '\r') {
            if (current.find_first_not_of(" \t") != std::string::npos) ++expectedLines;
            current.clear();
        } else {
            current += bytes[i];
        }
    }
    EXPECT_EQ(static_cast<int>(parsed.run.jobs[0].files.size()), expectedLines);
    for (const std::string& file : parsed.run.jobs[0].files) {
        EXPECT_EQ(file.find_first_of("\r\n"), std::string::npos);
        EXPECT_FALSE(file.front() == ' ' || file.front() == '\t');
    }
}

// The merges run on the -t count when it was valid, else on one thread per usable processor (at most
// 256).
TEST(Options, ThreadCountIsTheValidTValueOrTheProcessorCount) {
    const int processors = std::min(usableProcessorCount(), 256);
    struct Case {
        std::vector<std::string> arguments;
        const char* vornParams;
        int threads;
    };
    // 256 is the largest accepted count, so 0x100 is used as given and 257 falls back to the
    // processors, as do 0, a negative value and "4x" with its trailing letter. The cases need no
    // files, because runThreadCount looks at the settings alone.
    const Case cases[] = {
        {{"-t", "4", "-o", "x"}, nullptr, 4},
        {{"-t", "0x100", "-o", "x"}, nullptr, 256},
        {{"-t", "1", "-o", "x"}, nullptr, 1},
        {{"-o", "x"}, "-t 3", 3},
        {{"-o", "x"}, nullptr, processors},
        {{"-t", "0", "-o", "x"}, nullptr, processors},
        {{"-t", "257", "-o", "x"}, nullptr, processors},
        {{"-t", "-2", "-o", "x"}, nullptr, processors},
        {{"-t", "4x", "-o", "x"}, nullptr, processors},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.arguments, c.vornParams);
        // Each case has at least two arguments, so arguments[1] exists; it is the -t value where
        // the command line has one.
        EXPECT_EQ(runThreadCount(parsed.run.settings), c.threads) << c.arguments[1] << " " << parsed.messages;
    }
}

}  // namespace
}  // namespace vorn
