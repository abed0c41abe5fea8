// Runs of the real binary on real families: the result files of a job, their order, the report and
// the repeatability of a run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geom/statistics.hpp"
#include "pdb/file_location.hpp"
#include "pdb/residue_codes.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::filesIn;

std::vector<std::string> zincFingers(std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names) paths.push_back(test::dataPath(std::string("zf/") + name + ".pdb"));
    return paths;
}

// getline drops the line breaks, and a break at the end of the text adds no empty element, so
// back() is the last written line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// "label" followed by a number with exactly `decimals` decimals (none: an integer), or in the "%0.4e"
// form when `exponent` is set.
bool isNumberLine(const std::string& line, const std::string& label, int decimals, bool exponent = false) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (line.rfind(label, 0) != 0) return false;
    const std::string number = line.substr(label.size());
    size_t i = 0;
    // Moves i past a run of digits and returns its length. All checks below share i, so they have
    // to run in the order in which the parts stand in the text.
    auto digits = [&] {
        const size_t start = i;
        while (i < number.size() && std::isdigit(static_cast<unsigned char>(number[i]))) ++i;
        return i - start;
    };
    // At least one digit must follow the label, so a negative number, "nan" or "inf" is refused.
    if (digits() == 0) return false;
    // The order of the conditions matters: number[i++] steps over the point before digits() counts
    // the decimals. With decimals = 3, "1.250" passes while "1.25" does not.
    if (decimals > 0 && (i >= number.size() || number[i++] != '.' || digits() != static_cast<size_t>(decimals))) {
        return false;
    }
    if (exponent) {
        if (number.compare(i, 2, "e-") != 0 && number.compare(i, 2, "e+") != 0) return false;
        i += 2;
        // printf writes at least two exponent digits, so 1.2345e-05 passes; an exponent of three
        // digits would be refused.
        if (digits() != 2) return false;
    }
    // Anything left after the number, even a blank, makes the line fail.
    return i == number.size();
}

// args is a copy, so the caller's options stay unchanged. The files follow the options and so
// belong to the last -o among them.
std::vector<std::string> withArgs(std::vector<std::string> args, const std::vector<std::string>& files) {
    args.insert(args.end(), files.begin(), files.end());
    return args;
}


struct FastaRecord {
    std::string name;
    std::string row;
};

// A row may be wrapped over several lines, which are joined here; text before the first header is
// ignored.
std::vector<FastaRecord> readFasta(const std::string& text) {
    std::vector<FastaRecord> records;
    for (const std::string& line : lines(text)) {
        if (!line.empty() && line[0] == '>') {
            records.push_back({line.substr(1), ""});
        } else if (!records.empty()) {
            records.back().row += line;
        }
    }
    return records;
}

struct WrittenResidue {
    // Stays empty if the residue has no C-alpha atom, so the residue still counts as one step
    // along its chain.
    std::optional<Vec3> ca;
};

// The chains of a written PDB file, split at TER, each as its residues in file order.
std::vector<std::vector<WrittenResidue>> readWrittenChains(const std::string& text) {
    // One chain is open from the start and each TER opens the next. The TER after the last chain
    // therefore leaves an empty one, which the loop at the end removes.
    std::vector<std::vector<WrittenResidue>> chains(1);
    std::string lastKey;
    for (const std::string& line : lines(text)) {
        if (line.rfind("TER", 0) == 0) {
            chains.emplace_back();
            // Without this, a chain whose first residue has the same key as the last one before
            // TER would start without a residue entry, and back() below would be called on an
            // empty vector.
            lastKey.clear();
            continue;
        }
        // The z coordinate ends in column 54, so a shorter line has no complete position.
        if ((line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0) || line.size() < 54) continue;
        // Columns 22 to 27 hold the chain identifier, the residue number and the insertion code. A
        // change in any of them starts a new residue, so 52 and 52A stay apart.
        const std::string key = line.substr(21, 6);
        if (key != lastKey) chains.back().push_back({});
        lastKey = key;
        // The leading blank tells the C-alpha atom from calcium, which is written "CA  ". If a
        // residue lists several C-alpha positions, the last one is kept.
        if (line.compare(12, 4, " CA ") == 0) {
            chains.back().back().ca = Vec3{std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                                           std::atof(line.substr(46, 8).c_str())};
        }
    }
    while (!chains.empty() && chains.back().empty()) chains.pop_back();
    return chains;
}

bool isGap(char c) { return c == '-'; }

// The core of a result: the FASTA columns in which every member has a residue, and their RMSD from
// the C-alpha atoms of the result PDB file (the root of the mean over columns of the mean squared
// pairwise distance).
struct RecomputedCore {
    int columns = 0;
    int sharedColumns = 0;  // columns with residues of two or more members
    double rmsd = 0;
};

// Walks the FASTA columns and the chains of the PDB file side by side, so record m of one file
// must be chain m of the other. The job must have been run with the prefix P. When the two files
// do not fit together, an expectation fails and the part computed so far is returned.
RecomputedCore recomputeCore(const std::string& directory) {
    const std::vector<FastaRecord> fasta = readFasta(test::readFile(directory + "/P.fasta"));
    const auto chains = readWrittenChains(test::readFile(directory + "/P.pdb"));
    RecomputedCore core;
    // ASSERT cannot be used in a function that returns a value, so the expectation records the
    // failure and the next line leaves.
    EXPECT_EQ(fasta.size(), chains.size());
    if (fasta.size() != chains.size() || fasta.empty()) return core;
    // cursor[m] is the next unused residue of chain m. It moves at each letter of row m and stands
    // still at a gap, so for the row "A-CD" the fourth column uses the residue with index 2.
    std::vector<size_t> cursor(fasta.size(), 0);
    double sum = 0;
    for (size_t column = 0; column < fasta[0].row.size(); ++column) {
        std::vector<const WrittenResidue*> residues;
        for (size_t m = 0; m < fasta.size(); ++m) {
            if (isGap(fasta[m].row[column])) continue;
            EXPECT_LT(cursor[m], chains[m].size()) << fasta[m].name;
            if (cursor[m] >= chains[m].size()) return core;
            residues.push_back(&chains[m][cursor[m]++]);
        }
        if (residues.size() >= 2) ++core.sharedColumns;
        // Only columns without a gap belong to the core. The test comes after the loop over the
        // members, because the cursors have to move in the skipped columns too.
        if (residues.size() != fasta.size()) continue;
        double pairSum = 0;
        int pairs = 0;
        for (size_t a = 0; a < residues.size(); ++a) {
            for (size_t b = a + 1; b < residues.size(); ++b) {
                // A core residue without a C-alpha atom fails the test; its pairs are then left
                // out, since there is no position to measure.
                EXPECT_TRUE(residues[a]->ca && residues[b]->ca);
                if (!residues[a]->ca || !residues[b]->ca) continue;
                const Vec3 d = *residues[a]->ca - *residues[b]->ca;
                pairSum += dot(d, d);
                ++pairs;
            }
        }
        // Each column weighs the same whatever the number of members. Three members with squared
        // distances 1, 4 and 4 add 3 to the sum; with a second column that adds 1, the RMSD is the
        // root of 4 / 2, about 1.414.
        sum += pairSum / pairs;
        ++core.columns;
    }
    // Without a core column the RMSD is set to 0, which avoids a division by zero.
    core.rmsd = core.columns ? std::sqrt(sum / core.columns) : 0;
    return core;
}

// Reads the number behind the first line that starts with label. A missing label marks the test as
// failed and gives -1, and the test goes on.
double reportNumber(const std::vector<std::string>& report, const std::string& label) {
    for (const std::string& line : report) {
        if (line.rfind(label, 0) == 0) return std::atof(line.c_str() + label.size());
    }
    ADD_FAILURE() << "no line " << label;
    return -1;
}

TEST(AlignmentCli, DefaultJobWritesPdbReportFastaAndRasmolScript) {
    test::TempDir dir;
    const auto files = zincFingers({"1ard", "1sp1", "1znf"});
    const test::RunResult result = test::runVorn(withArgs({"-o", "P", "-d0"}, files), dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"P.pdb", "P.txt", "P.fasta", "P.spt"}));
    const std::vector<std::string> out = lines(result.out);
    // The checks below index from the end, so a short output has to stop the test here.
    ASSERT_GE(out.size(), 3u);
    // The lines before these two are left open; only the last two lines of the console output are
    // fixed.
    EXPECT_EQ(out[out.size() - 2], "Chains loaded, running alignment...");
    EXPECT_EQ(out.back(), "Done.");
    EXPECT_EQ(result.err, "");  // -d0: no progress display

    const std::vector<std::string> report = lines(test::readFile(dir.file("P.txt")));
    ASSERT_GE(report.size(), 5u);
    EXPECT_TRUE(report[0].front() == '(' && report[0].back() == ')') << report[0];
    // The zero is excluded separately, because isNumberLine accepts any integer and an empty core
    // would pass otherwise.
    EXPECT_TRUE(isNumberLine(report[1], "Core Residues: ", 0) && report[1] != "Core Residues: 0") << report[1];
    EXPECT_TRUE(isNumberLine(report[2], "Core RMSD: ", 3)) << report[2];
    EXPECT_TRUE(isNumberLine(report[3], "Raw Score: ", 3)) << report[3];
    EXPECT_EQ(report[4].rfind("Reference structure: ", 0), 0u) << report[4];  // three members: no P-value

    const std::string fasta = test::readFile(dir.file("P.fasta"));
    // Each member has one header line, so the number of ">" is the number of aligned structures.
    EXPECT_EQ(std::count(fasta.begin(), fasta.end(), '>'), 3);
    const std::string pdb = test::readFile(dir.file("P.pdb"));
    EXPECT_NE(pdb.find("ATOM  "), std::string::npos);
}

// Two identical chains: the report carries a P-value, the core is the whole chain at RMSD 0.
TEST(AlignmentCli, TwoChainsReportAPValue) {
    test::TempDir dir;
    // Both members come from the same file; the suffixes ":A" and ":B" select one chain each.
    const std::string entry = test::dataPath("1hpv.pdb");
    const test::RunResult result = test::runVorn({"-o", "P", "-d0", entry + ":A", entry + ":B"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    const std::vector<std::string> report = lines(test::readFile(dir.file("P.txt")));
    // The P-value takes index 4, where a report on three members has its reference structure, so
    // at least one more line is needed.
    ASSERT_GE(report.size(), 6u);
    EXPECT_EQ(report[1], "Core Residues: 99");
    // The form is four decimals and an exponent, as in 1.2345e-05.
    EXPECT_TRUE(isNumberLine(report[4], "P-value: ", 4, true)) << report[4];
}

// Every result name is taken by a directory, so each file reports its failure in the order in which
// the run writes them: the bent files (pdb first), then the rigid pdb, then the rest.
TEST(AlignmentCli, WritesBentFilesFirstThenTheRigidPdbThenTheRest) {
    test::TempDir dir;
    // The run asks for nine formats, rigid and bent, which makes these 18 names. The array serves
    // as the list of directories to create and as the expected order of the warnings, so its order
    // matters.
    const char* order[] = {"P_bent.pdb", "P_bent.spt", "P_bent.spdbv", "P_bent.txt", "P_bent.fasta", "P_bent.msf",
                           "P_bent.pir", "P_bent.pml", "P_bent.nwk",   "P.pdb",      "P.spt",        "P.spdbv",
                           "P.txt",      "P.fasta",    "P.msf",        "P.pir",      "P.pml",        "P.nwk"};
    // A directory cannot be opened as a file for writing, so each result fails without any change
    // of permissions.
    for (const char* name : order) ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0);
    const auto files = zincFingers({"1ard", "1sp1"});
    const test::RunResult result =
        test::runVorn(withArgs({"-o", "P", "-d0", "-b1", "-f", "all,pml,nwk"}, files), dir.path());
    EXPECT_EQ(result.status, 3);  // the warnings are the log's; the status says the files are missing

    std::vector<std::string> warnings;
    for (const std::string& line : lines(result.out)) {
        // The " * " in front marks a warning of the log; other console lines are left out of the
        // comparison.
        if (line.rfind(" * ", 0) == 0) warnings.push_back(line);
    }
    std::vector<std::string> expected;
    for (const char* name : order) {
        const std::string file = name;
        const bool pdb = file.size() > 4 && file.compare(file.size() - 4, 4, ".pdb") == 0;
        // The message for a PDB file ends right after the name, while the other formats add "for
        // writing".
        expected.push_back(" * Can't open " + file + (pdb ? "." : " for writing."));
    }
    // Comparing the whole vectors checks the order and also that no warning is missing, repeated
    // or extra.
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(lines(result.out).back(), "Done.");  // one job: warnings alone do not change the closing line
}

// The same job run twice gives the same bytes in every file (the MSF header's time aside).
TEST(AlignmentCli, RepeatedRunGivesIdenticalFiles) {
    const auto files = zincFingers({"1ard", "1bboN", "1paa", "1sp1", "1zaa1", "2drp1", "5znf"});
    // Separate directories keep the second run from overwriting the files of the first.
    test::TempDir first, second;
    for (const test::TempDir* dir : {&first, &second}) {
        const test::RunResult result = test::runVorn(withArgs({"-o", "P", "-d0", "-b1", "-f", "all"}, files), dir->path());
        ASSERT_EQ(result.status, 0) << result.out;
    }
    const std::set<std::string> names = filesIn(first.path());
    // "all" selects seven formats, and -b1 writes each of them a second time for the bent
    // structures.
    EXPECT_EQ(names.size(), 14u);
    EXPECT_EQ(names, filesIn(second.path()));
    for (const std::string& name : names) {
        std::vector<std::string> a = lines(test::readFile(first.file(name)));
        std::vector<std::string> b = lines(test::readFile(second.file(name)));
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".msf") == 0 && a.size() > 1 && b.size() > 1) {
            // The second line of the MSF file holds the time, which may differ between the runs.
            // It is removed from both sides, so everything else is still compared.
            a.erase(a.begin() + 1);
            b.erase(b.begin() + 1);
        }
        EXPECT_EQ(a, b) << name;
    }
}

// Partial positions change the alignment files but not the core.
TEST(AlignmentCli, PartialPositionsKeepTheCore) {
    const auto files = zincFingers({"1ard", "1sp1", "1znf", "2drp2", "3znf"});
    test::TempDir with, without;
    ASSERT_EQ(test::runVorn(withArgs({"-o", "P", "-d0", "-p1"}, files), with.path()).status, 0);
    ASSERT_EQ(test::runVorn(withArgs({"-o", "P", "-d0", "-p0"}, files), without.path()).status, 0);
    const std::vector<std::string> a = lines(test::readFile(with.file("P.txt")));
    const std::vector<std::string> b = lines(test::readFile(without.file("P.txt")));
    ASSERT_GE(a.size(), 3u);
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_EQ(a[2], b[2]);
    // Makes sure that these inputs do have partial positions; if both runs gave the same
    // alignment, the equal cores above would prove nothing.
    EXPECT_NE(test::readFile(with.file("P.fasta")), test::readFile(without.file("P.fasta")));
}

// Real families, aligned without partial positions: every position holds every member, the report's
// core and RMSD are those of P.fasta and P.pdb, and the FASTA rows are the members' sequences.
struct FamilyCase {
    const char* name;
    std::vector<std::string> files;  // relative to tests/data
    // Lower bound for the core and, below it, upper bound for its RMSD. They leave some room, so a
    // small change in the alignment does not fail the test while a poor one does.
    int minimumCore;
    double maximumRmsd;
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class Family : public testing::TestWithParam<FamilyCase> {};

// Checks the report against the other result files of the same run: recomputeCore derives core and
// RMSD from P.fasta and P.pdb, and the rows without gaps are compared with sequences read from the
// input files.
TEST_P(Family, ReportMatchesTheWrittenCoreAndSequences) {
    const FamilyCase& c = GetParam();
    std::vector<std::string> files;
    for (const std::string& file : c.files) files.push_back(test::dataPath(file));
    test::TempDir dir;
    // -p0 matters here: with partial positions there could be columns shared by only some members,
    // and sharedColumns would no longer equal the core.
    const test::RunResult result = test::runVorn(withArgs({"-o", "P", "-d0", "-p0", "-f", "all", "-b1"}, files), dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(lines(result.out).back(), "Done.");
    EXPECT_EQ(filesIn(dir.path()).size(), 14u);

    const std::vector<std::string> report = lines(test::readFile(dir.file("P.txt")));
    const int core = static_cast<int>(reportNumber(report, "Core Residues: "));
    const double rmsd = reportNumber(report, "Core RMSD: ");
    EXPECT_GE(core, c.minimumCore);
    EXPECT_LE(rmsd, c.maximumRmsd);

    const RecomputedCore recomputed = recomputeCore(dir.path());
    EXPECT_EQ(recomputed.columns, core);
    EXPECT_EQ(recomputed.sharedColumns, core);  // no partial positions
    // The report and the PDB coordinates are both rounded to three decimals, so the two values can
    // differ slightly; the tolerance covers that.
    EXPECT_NEAR(recomputed.rmsd, rmsd, 0.002);

    // The rows without gaps are the sequences of the chains as the reader gives them.
    const std::vector<FastaRecord> fasta = readFasta(test::readFile(dir.file("P.fasta")));
    // Filled in the order of c.files, so the comparison below also requires the FASTA records to
    // follow the order of the arguments.
    std::vector<std::string> sequences;
    for (const std::string& file : c.files) {
        // Cuts off a chain suffix such as ":A". Without a colon, find returns npos and substr
        // keeps the whole name.
        const std::string path = test::dataPath(file.substr(0, file.find(':')));
        const std::unique_ptr<PdbFile> pdb = pdbLoad(path, 1);
        ASSERT_TRUE(pdb && !pdb->models.empty());
        const std::string chainId = file.find(':') == std::string::npos ? "" : file.substr(file.find(':') + 1);
        for (const auto& chain : pdb->models[0]->chains) {
            // A named chain must match exactly; without a name all chains that have residues are
            // candidates.
            if (chain->residues.empty() || (!chainId.empty() && chain->chainId != chainId[0])) continue;
            // Without a chain name, a chain with a blank identifier is left out if the model has
            // others. In a file with a single blank chain it is the one to align.
            if (chainId.empty() && chain->chainId == ' ' && pdb->models[0]->chains.size() > 1) continue;
            std::string letters;
            for (const ResidueCode code : chain->sequence.codes) letters.push_back(residueLetter(code));
            sequences.push_back(letters);
        }
    }
    // Has to stop the test on a mismatch, because the loop below uses one index for both vectors.
    ASSERT_EQ(fasta.size(), sequences.size());
    for (size_t m = 0; m < fasta.size(); ++m) {
        std::string ungapped = fasta[m].row;
        // remove only shifts the letters that stay to the front; erase then cuts off the leftover
        // tail.
        ungapped.erase(std::remove(ungapped.begin(), ungapped.end(), '-'), ungapped.end());
        EXPECT_EQ(ungapped, sequences[m]) << fasta[m].name;
    }
}

// The families grow from two to five to ten members. The protease bound of 95 is close to the 99
// residues of its identical chains, while the more varied families get lower core bounds and a
// wider RMSD limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Family,
    testing::Values(FamilyCase{"Protease", {"1hpv.pdb:A", "1hpv.pdb:B"}, 95, 1.0},
                    FamilyCase{"FiveZincFingers", {"zf/1ard.pdb", "zf/1sp1.pdb", "zf/1znf.pdb", "zf/2drp2.pdb", "zf/3znf.pdb"}, 18, 2.5},
                    FamilyCase{"TenCytochromes",
                               {"cyt/d1cih__.pdb.gz", "cyt/d1crj__.pdb.gz", "cyt/d1csu__.pdb.gz", "cyt/d1csx__.pdb.gz",
                                "cyt/d1kyow_.pdb.gz", "cyt/d1lfma_.pdb.gz", "cyt/d1m60a_.pdb.gz", "cyt/d1u74d_.pdb.gz",
                                "cyt/d1yeb__.pdb.gz", "cyt/d2pcbb_.pdb.gz"},
                               60, 2.5}),
    [](const testing::TestParamInfo<FamilyCase>& param) { return std::string(param.param.name); });

// The result files of a job for the format options.
struct FileSetCase {
    const char* name;
    std::vector<std::string> options;
    std::set<std::string> files;
};

void PrintTo(const FileSetCase& c, std::ostream* os) { *os << c.name; }

class FileSet : public testing::TestWithParam<FileSetCase> {};

// The sets must be equal, so an extra file fails the test just like a missing one; with a single
// job this includes a log file.
TEST_P(FileSet, JobWritesExactlyItsResultFiles) {
    const FileSetCase& c = GetParam();
    test::TempDir dir;
    std::vector<std::string> args{"-o", "P", "-d0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const test::RunResult result = test::runVorn(withArgs(args, zincFingers({"1ard", "1sp1", "1znf"})), dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(filesIn(dir.path()), c.files);
}

// Without -f there are four formats. A format list replaces them, so "msf,pir" writes no PDB file,
// not even a bent one. "nwk,all" adds the nwk file to the seven of "all", but no pml, because that
// was not named.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSet,
    testing::Values(
        FileSetCase{"Default", {}, {"P.pdb", "P.txt", "P.fasta", "P.spt"}},
        FileSetCase{"All", {"-f", "all"}, {"P.pdb", "P.txt", "P.fasta", "P.spt", "P.msf", "P.pir", "P.spdbv"}},
        FileSetCase{"Bent", {"-b1"}, {"P.pdb", "P.txt", "P.fasta", "P.spt", "P_bent.pdb", "P_bent.txt", "P_bent.fasta", "P_bent.spt"}},
        FileSetCase{"BentWithoutPdb", {"-b1", "-f", "msf,pir"}, {"P.msf", "P.pir", "P_bent.msf", "P_bent.pir"}},
        FileSetCase{"ViewerFormatsOnlyWhenNamed", {"-b1", "-f", "nwk,all"},
                    {"P.pdb", "P.txt", "P.fasta", "P.spt", "P.msf", "P.pir", "P.spdbv", "P.nwk", "P_bent.pdb",
                     "P_bent.txt", "P_bent.fasta", "P_bent.spt", "P_bent.msf", "P_bent.pir", "P_bent.spdbv",
                     "P_bent.nwk"}}),
    [](const testing::TestParamInfo<FileSetCase>& param) { return std::string(param.param.name); });

// With cutoff 0 the core never grows, so the P-value computed after the first refinement belongs to
// the core the report shows.
TEST(AlignmentCli, PValueFollowsTheModelForTheReportedCore) {
    test::TempDir dir;
    const std::string entry = test::dataPath("1hpv.pdb");
    const test::RunResult result =
        test::runVorn({"-o", "P", "-d0", "-c", "0", "-p0", entry + ":A", entry + ":B"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    const std::vector<std::string> report = lines(test::readFile(dir.file("P.txt")));
    const double core = reportNumber(report, "Core Residues: ");
    const double rmsd = reportNumber(report, "Core RMSD: ");
    const double printed = reportNumber(report, "P-value: ");
    // The model turns core size and RMSD into a normal deviate: a larger core or a smaller RMSD
    // lowers it. A core of 99 at RMSD 0 would give (0 - 15.345 + 1.6018) / 2.13065, about -6.45,
    // and so a very small P-value.
    const double expected = normalCdf((rmsd - 0.155 * core + 1.6018) / 2.13065);
    // The report rounds the RMSD to three decimals; that moves the P-value by well under 1%.
    EXPECT_NEAR(printed / expected, 1.0, 0.01) << printed << " " << expected;
}

// Relative names from one directory and absolute names from another give the same files.
TEST(AlignmentCli, WorkingDirectoryDoesNotChangeTheResults) {
    test::TempDir first, second;
    const std::vector<std::string> names{"1ard", "1paa", "1zaa2", "5znf"};
    std::vector<std::string> relative, absolute;
    ASSERT_EQ(mkdir(first.file("in").c_str(), 0755), 0);
    for (const std::string& name : names) {
        const std::string source = test::dataPath("zf/" + name + ".pdb");
        // The inputs are copied below the first working directory, so that the relative names lead
        // to the same content as the absolute ones.
        test::writeFile(first.file("in/" + name + ".pdb"), test::readFile(source));
        relative.push_back("in/" + name + ".pdb");
        absolute.push_back(source);
    }
    ASSERT_EQ(test::runVorn(withArgs({"-o", "P", "-d0", "-f", "all"}, relative), first.path()).status, 0);
    ASSERT_EQ(test::runVorn(withArgs({"-o", "P", "-d0", "-f", "all"}, absolute), second.path()).status, 0);
    // P.msf is written too but left out of the list, because its header holds the time of the run.
    for (const char* name : {"P.pdb", "P.txt", "P.fasta", "P.spt", "P.pir", "P.spdbv"}) {
        EXPECT_EQ(test::readFile(first.file(name)), test::readFile(second.file(name))) << name;
    }
}

// Two jobs in one run give the files of two separate runs, and a log file each.
TEST(AlignmentCli, TwoJobsInOneRunMatchSeparateRuns) {
    const auto a = zincFingers({"1ard", "1sp1", "1znf"});
    const auto b = zincFingers({"1zaa1", "1zaa2"});
    test::TempDir together, apart;
    // Each -o takes the files that follow it, so the order has to be prefix a, files of a, prefix
    // b, files of b.
    std::vector<std::string> args = withArgs({"-d0", "-o", "a"}, a);
    args.push_back("-o");
    args.push_back("b");
    args = withArgs(args, b);
    const test::RunResult both = test::runVorn(args, together.path());
    ASSERT_EQ(both.status, 0);
    // With several jobs the console shows only the closing line; the messages of each job go to
    // its own log file.
    EXPECT_EQ(both.out, "Done.\n");
    ASSERT_EQ(test::runVorn(withArgs({"-d0", "-o", "a"}, a), apart.path()).status, 0);
    // Both single runs can share a directory, because their prefixes keep the result files apart.
    ASSERT_EQ(test::runVorn(withArgs({"-d0", "-o", "b"}, b), apart.path()).status, 0);

    std::set<std::string> expected = filesIn(apart.path());
    // A run with one job writes no log file, so the two logs are the only names that the separate
    // runs lack.
    expected.insert("a.log");
    expected.insert("b.log");
    EXPECT_EQ(filesIn(together.path()), expected);
    // Goes through the files of the separate runs, which leaves the logs out. The default formats
    // include no MSF file, so no line with a time has to be skipped.
    for (const std::string& name : filesIn(apart.path())) {
        EXPECT_EQ(test::readFile(together.file(name)), test::readFile(apart.file(name))) << name;
    }
    // The line that a single job prints on the console has to turn up in the log of the second
    // job.
    EXPECT_NE(test::readFile(together.file("b.log")).find("Chains loaded, running alignment..."), std::string::npos);
}

}  // namespace
}  // namespace vorn
