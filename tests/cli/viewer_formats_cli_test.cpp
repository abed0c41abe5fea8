// Runs of the real binary for the viewer formats: the Newick tree read by Biopython, the PyMOL
// script run by PyMOL, and names that must not break either.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::vector<std::string> zincFingers(std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names) paths.push_back(test::dataPath(std::string("zf/") + name + ".pdb"));
    return paths;
}

std::vector<std::string> withArgs(std::vector<std::string> args, const std::vector<std::string>& files) {
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

// Biopython reads the tree with the report's topology and the members' names as its leaves.
void expectNewickMatchesReport(const std::string& prefix) {
    const test::ReaderRun run = test::runReader("newick", prefix + ".nwk");
    if (run.status == test::READER_MISSING) GTEST_SKIP() << run.errors;
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_FALSE(run.records.empty());
    const std::vector<std::string> report = lines(test::readFile(prefix + ".txt"));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(run.records[0], (std::vector<std::string>{"tree", report[0]}));
    EXPECT_EQ(test::readFile(prefix + ".nwk").back(), '\n');
}

// PyMOL runs the script without an error; each member's selection holds the atoms its RasMol
// ranges colour, in the member's colour, and the core holds them all.
void expectPymolMatchesRasmol(const std::string& prefix, int members) {
    const auto run = test::runPymol(prefix + ".pml", {prefix + ".spt", prefix + ".pdb"});
    if (!run) GTEST_SKIP() << "PyMOL is not installed";
    EXPECT_EQ(run->errors, "");
    std::vector<std::vector<std::string>> selections;
    std::vector<int> expected;
    int objectAtoms = -1;
    for (const auto& record : run->records) {
        if (record[0] == "object") objectAtoms = std::stoi(record[2]);
        if (record[0] == "selection") selections.push_back(record);
        if (record[0] == "expected") expected.push_back(std::stoi(record[2]));
    }
    int pdbAtoms = 0;
    for (const std::string& line : lines(test::readFile(prefix + ".pdb"))) {
        pdbAtoms += line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0;
    }
    EXPECT_EQ(objectAtoms, pdbAtoms);
    ASSERT_EQ(static_cast<int>(expected.size()), members);
    ASSERT_EQ(static_cast<int>(selections.size()), members + 1);
    const char* colours[] = {"255,0,0", "0,0,255", "0,255,0", "160,32,240", "0,255,255"};
    int total = 0;
    for (int m = 0; m < members; ++m) {
        EXPECT_EQ(std::stoi(selections[m][2]), expected[m]) << selections[m][1];
        EXPECT_GT(expected[m], 0);
        if (m < 5) {
            EXPECT_EQ(selections[m][3], colours[m]) << selections[m][1];
        }
        total += expected[m];
    }
    EXPECT_EQ(selections[members][1].substr(selections[members][1].size() - 5), "_core");
    EXPECT_EQ(std::stoi(selections[members][2]), total);
}

TEST(ViewerFormatsCli, RigidAndBentTreesAndScriptsOfARealFamily) {
    test::TempDir dir;
    const auto files = zincFingers({"1ard", "1sp1", "1zaa1", "1znf", "2drp2"});
    const test::RunResult result =
        test::runVorn(withArgs({"-o", "P", "-d0", "-b1", "-f", "pdb,txt,spt,pml,nwk"}, files), dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out.find(" * "), std::string::npos) << result.out;
    for (const char* prefix : {"P", "P_bent"}) {
        SCOPED_TRACE(prefix);
        expectNewickMatchesReport(dir.file(prefix));
        expectPymolMatchesRasmol(dir.file(prefix), 5);
    }
}

// Display names with a blank, a double quote, '<', '&', Newick's own ( ) , ; and a Latin-1 byte; the
// results in a directory with quotes and UTF-8 in its name. (A name with a single quote is written
// with the quote doubled, as Newick has it, which Bio.Phylo 1.80 does not undo.)
TEST(ViewerFormatsCli, OddNamesBreakNeitherTheTreeNorTheScript) {
    test::TempDir dir;
    const std::vector<std::string> names{"a b", "p(1),q;r", "x\"<&y", "caf\xe9", "under_score"};
    const auto sources = zincFingers({"1ard", "1sp1", "1zaa1", "1znf", "2drp2"});
    std::vector<std::string> files;
    for (std::size_t i = 0; i < names.size(); ++i) {
        files.push_back(dir.file(names[i] + ".pdb"));
        test::writeFile(files.back(), test::readFile(sources[i]));
    }
    const std::string out = dir.file("r\xc3\xa9sults 'of' \"zf\"");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    const test::RunResult result =
        test::runVorn(withArgs({"-o", out + "/P", "-d0", "-f", "pdb,txt,spt,pml,nwk"}, files), dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    expectNewickMatchesReport(out + "/P");
    const test::ReaderRun tree = test::runReader("newick", out + "/P.nwk");
    std::set<std::string> leaves;
    for (const auto& record : tree.records) {
        if (record[0] == "leaf") leaves.insert(record[1]);
    }
    if (tree.status == 0) {
        EXPECT_EQ(leaves, (std::set<std::string>{"a b:D", "p(1),q;r:L", "x\"<&y:A", "caf\xe9:E", "under_score:F"}));
    }
    expectPymolMatchesRasmol(out + "/P", 5);
}

// The script needs the PDB file: one warning per job, also when the bent set has a script too.
TEST(ViewerFormatsCli, PymolScriptWithoutPdbWarnsOnce) {
    const std::string warning = " * The PyMOL script loads the PDB result, but pdb is not among the formats.\n";
    test::TempDir dir;
    const auto files = zincFingers({"1ard", "1sp1"});
    const test::RunResult without = test::runVorn(withArgs({"-o", "P", "-d0", "-b1", "-f", "pml"}, files), dir.path());
    ASSERT_EQ(without.status, 0);
    const std::size_t at = without.out.find(warning);
    EXPECT_NE(at, std::string::npos) << without.out;
    EXPECT_EQ(without.out.find(warning, at + 1), std::string::npos) << without.out;
    EXPECT_EQ(test::filesIn(dir.path()), (std::set<std::string>{"P.pml", "P_bent.pml"}));
    const test::RunResult with = test::runVorn(withArgs({"-o", "Q", "-d0", "-f", "pml,pdb"}, files), dir.path());
    EXPECT_EQ(with.out.find(warning), std::string::npos) << with.out;
}

}  // namespace
}  // namespace vorn
