// The job driver: the log file, the echo line, the refusals of jobs with fewer than two chains,
// relabelling with the 87-character alphabet.
#include "app/job_driver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/console_log.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::TempDir;

// Fills in the prefix and the file arguments and leaves the other members of the job at their
// defaults.
JobSpec job(const std::string& prefix, const std::vector<std::string>& files) {
    JobSpec spec;
    spec.prefix = prefix;
    spec.files = files;
    return spec;
}

// The alphabet built from its description: A-Z, the digits 1-9 then 0, 25 punctuation characters
// given by their codes, a-z.
std::string describedAlphabet() {
    std::string alphabet;
    for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
    alphabet += "1234567890";
    // Codes instead of characters keep this list independent of the string it is compared with.
    // The total is 26 + 10 + 25 + 26 = 87.
    for (const int code : {0x7E, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x28, 0x29, 0x2D, 0x2B, 0x3D, 0x5F, 0x3C,
                           0x3E, 0x2F, 0x27, 0x5C, 0x3F, 0x22, 0x5B, 0x5D, 0x7B, 0x7D}) {
        alphabet += static_cast<char>(code);
    }
    for (char c = 'a'; c <= 'z'; ++c) alphabet += c;
    return alphabet;
}

TEST(Relabel, AlphabetHasItsEightySevenCharacters) {
    EXPECT_EQ(std::string(RELABEL_ALPHABET), describedAlphabet());
    // Checks the description itself, so a slip in the code list is told apart from a wrong
    // alphabet.
    EXPECT_EQ(describedAlphabet().size(), 87u);
}

TEST(Relabel, ChainsGetTheAlphabetInOrderAndThe88thStartsAgain) {
    std::vector<std::unique_ptr<PdbChain>> chains;
    // Ninety chains run three past the end of the alphabet, enough to see it start again.
    for (int i = 0; i < 90; ++i) chains.push_back(pdbNewChain("x", 'A'));
    relabelChainList(chains);
    const std::string alphabet = describedAlphabet();
    for (int i = 0; i < 90; ++i) {
        EXPECT_EQ(chains[i]->chainId, alphabet[i % 87]) << i;
        // Relabelling changes the identifier alone; the display name still shows where the chain
        // came from.
        EXPECT_EQ(chains[i]->displayName, "x:A") << i;
    }
    // Fixed samples beside the modulo rule: index 86 is the last character, and index 87 gives 87
    // % 87 = 0, the first one again.
    EXPECT_EQ(chains[2]->chainId, 'C');
    EXPECT_EQ(chains[86]->chainId, 'z');
    EXPECT_EQ(chains[87]->chainId, 'A');
}

// Runs a job with its messages going only to its log file, as in a run of several jobs.
class JobDriver : public testing::Test {
protected:
    // Returns the log once the job is over. The spec must have a prefix, since the log's name is
    // built from it.
    std::string runLogged(const JobSpec& spec, const RunSettings& settings) {
        runJob(spec, settings, 0, 1, 1);
        return test::readFile(*spec.prefix + ".log");
    }
    std::string prefix(const std::string& name) const { return dir_.file(name); }
    const TempDir& dir() const { return dir_; }

private:
    // GoogleTest builds a new fixture object for each test, so tests do not see one another's
    // files.
    TempDir dir_;
};

TEST_F(JobDriver, JobWithoutFilesIsRefused) {
    // errorCount is shared by the whole process and may already be above zero, so the test
    // compares the difference.
    const int errors = errorCount;
    const std::string p = prefix("empty");
    EXPECT_EQ(runLogged(job(p, {}), test::builtInSettings()),
              "Vorn -o " + p + " -s1 -v1 -r0 -l1 -d1 -b0 -p1 -c 5.0000 -f pdb,txt,fasta,spt\n"
              "Loading files...\n"
              "** No chains loaded, nothing to align.\n");
    EXPECT_EQ(errorCount, errors + 1);
}

TEST_F(JobDriver, JobOfOneChainIsRefusedAndWritesNothingElse) {
    const std::string p = prefix("one");
    const std::string file = test::dataPath("1hpv.pdb") + ":A";
    EXPECT_EQ(runLogged(job(p, {file}), test::builtInSettings()),
              "Vorn -o " + p + " -s1 -v1 -r0 -l1 -d1 -b0 -p1 -c 5.0000 -f pdb,txt,fasta,spt " + file + "\n"
              "Loading files...\n"
              "   Chain 1hpv:A loaded.\n"
              "** Only one chain loaded, nothing to align.\n");
    std::vector<std::string> written;
    // Lists the whole directory instead of asking for known endings, so an unexpected file of any
    // name would fail the test.
    for (const auto& entry : std::filesystem::directory_iterator(dir().path())) {
        written.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(written, std::vector<std::string>{"one.log"});
}

TEST_F(JobDriver, LoadingProblemsDoNotEndTheJob) {
    const std::string p = prefix("problems");
    const std::string file = test::dataPath("1hpv.pdb");
    // The first two arguments fail in different ways, a missing file and a missing chain, and
    // loading goes on after both. The one chain that remains then leads to the usual refusal.
    EXPECT_EQ(runLogged(job(p, {"missing.pdb", file + ":Q", file + ":B"}), test::builtInSettings()),
              "Vorn -o " + p + " -s1 -v1 -r0 -l1 -d1 -b0 -p1 -c 5.0000 -f pdb,txt,fasta,spt missing.pdb " + file +
                  ":Q " + file + ":B\n"
                  "Loading files...\n"
                  " * Error reading missing.pdb, skipping.\n"
                  " * Couldn't find chain Q of " + file + ".\n"
                  "   Chain 1hpv:B loaded.\n"
                  "** Only one chain loaded, nothing to align.\n");
}

// The echo line shows every setting, the cutoff with four decimals, the selected formats in their
// table order and the arguments as typed; a '%' in them stays as it is.
TEST_F(JobDriver, EchoLineShowsTheJobAsACommandLine) {
    RunSettings settings = test::builtInSettings();
    // Each switch from here to addPartialPositions is set to the opposite of its built-in value,
    // so every digit in the echo line has to follow its setting.
    settings.readSeqres = 0;
    settings.announceChains = 0;
    settings.renumberResidues = 1;
    settings.relabelChains = 0;
    settings.showProgress = 0;
    settings.writeBent = 1;
    settings.addPartialPositions = 0;
    // Has more decimals than the echo line shows, so it must come out rounded as 3.1416.
    settings.cutoff = 3.14159;
    // The expected line shows that this covers seven formats; html, pml and nwk are not among them
    // and have to be named, as further down.
    settings.formats = FORMAT_ALL;
    const std::string p = prefix("p%n%s");
    const std::string log = runLogged(job(p, {"a%s%n.pdb:%", "b.pdb:A(1-5),B:2"}), settings);
    EXPECT_EQ(log.substr(0, log.find('\n')),
              "Vorn -o " + p + " -s0 -v0 -r1 -l0 -d0 -b1 -p0 -c 3.1416 -f pdb,txt,fasta,spt,msf,pir,spdbv "
              "a%s%n.pdb:% b.pdb:A(1-5),B:2");
    EXPECT_NE(log.find("\n * Error reading a%s%n.pdb, skipping.\n"), std::string::npos);

    // Combined in another order than the one printed, which shows that the echo follows the table
    // and not the caller.
    settings.formats = FORMAT_NWK | FORMAT_SPDBV | FORMAT_HTML | FORMAT_MSF | FORMAT_PML | FORMAT_TXT;
    settings.cutoff = 12.0;
    const std::string q = prefix("q");
    const std::string second = runLogged(job(q, {}), settings);
    EXPECT_EQ(second.substr(0, second.find('\n')),
              "Vorn -o " + q + " -s0 -v0 -r1 -l0 -d0 -b1 -p0 -c 12.0000 -f txt,msf,spdbv,html,pml,nwk");
}

// The guide-tree schedule appears as " -q1" after -p, and only when chosen.
TEST_F(JobDriver, EchoLineNamesTheGuideTreeScheduleOnlyWhenChosen) {
    const struct {
        int value;
        const char* shown;
    } cases[] = {{-1, ""}, {0, ""}, {1, " -q1"}};
    for (const auto& c : cases) {
        RunSettings settings = test::builtInSettings();
        settings.guideTreeSchedule = c.value;
        // Adding 1 turns -1, 0 and 1 into q0, q1 and q2, so each case has a log of its own.
        const std::string p = prefix("q" + std::to_string(c.value + 1));
        const std::string log = runLogged(job(p, {}), settings);
        EXPECT_EQ(log.substr(0, log.find('\n')),
                  "Vorn -o " + p + " -s1 -v1 -r0 -l1 -d1 -b0 -p1" + c.shown + " -c 5.0000 -f pdb,txt,fasta,spt")
            << c.value;
    }
}

TEST_F(JobDriver, EchoLineHoldsACutoffOfAnyLength) {
    RunSettings settings = test::builtInSettings();
    settings.cutoff = 1e300;
    const std::string log = runLogged(job(prefix("big"), {"a.pdb"}), settings);
    const std::string echo = log.substr(0, log.find('\n'));
    // Steps over the four characters of " -c " to the first digit; the number ends where " -f "
    // begins.
    const std::size_t from = echo.find(" -c ") + 4;
    const std::size_t to = echo.find(" -f ");
    ASSERT_LT(from, to);
    const std::string cutoff = echo.substr(from, to - from);
    // 301 digits, the point and four decimals make 306.
    EXPECT_EQ(cutoff.size(), 306u);  // 1e300 has 301 digits before the point
    EXPECT_TRUE(cutoff.starts_with("1000000000"));
    EXPECT_TRUE(cutoff.ends_with(".0000"));
    EXPECT_TRUE(echo.ends_with(" -f pdb,txt,fasta,spt a.pdb"));
}

TEST_F(JobDriver, ExistingLogIsReplaced) {
    const std::string p = prefix("again");
    // The old content is longer than the new log, so a file that was overwritten without being
    // emptied would still end in x's.
    test::writeFile(p + ".log", std::string(5000, 'x'));
    const std::string log = runLogged(job(p, {}), test::builtInSettings());
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the log begins with the echo line.
    EXPECT_EQ(log.rfind("Vorn -o ", 0), 0u);
    EXPECT_EQ(log.find("xx"), std::string::npos);
}

TEST_F(JobDriver, WithoutWriteLogNoLogFileIsCreated) {
    // The fourth argument is 0 here and 1 in runLogged; it decides whether a log file is written.
    runJob(job(prefix("quiet"), {}), test::builtInSettings(), 0, 0, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir().path()));
}

// The job still runs and counts its error when its log cannot be created.
TEST_F(JobDriver, LogThatCannotBeCreatedIsNoReasonToStop) {
    const int errors = errorCount;
    // The directories in this prefix do not exist, so the log cannot be opened.
    runJob(job(prefix("missing/dir/x"), {}), test::builtInSettings(), 0, 1, 1);
    // The increase of one is the refusal of a job without chains; the failed log adds nothing to
    // the count.
    EXPECT_EQ(errorCount, errors + 1);
    // The job does not create the directories of its prefix either.
    EXPECT_TRUE(std::filesystem::is_empty(dir().path()));
}

}  // namespace
}  // namespace vorn
