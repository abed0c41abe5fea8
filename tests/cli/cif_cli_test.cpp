// Runs of the real binary on mmCIF files: the same chains as PDB and as mmCIF give the same result
// files; models and chains of several characters are taken by their chain lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/pdb/cif_fixtures.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

void copyData(const std::string& relative, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    test::writeFile(to, test::readFile(test::dataPath(relative)));
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Both runs name their structure file 1hpv (".pdb" and ".cif" are cut), so the chains are 1hpv:A and
// 1hpv:B in both; only the file arguments differ, in the echo line.
TEST(CifCli, SameChainsAsPdbAndAsMmcifGiveSameResultFiles) {
    test::TempDir pdbDir;
    test::TempDir cifDir;
    copyData("1hpv.pdb", pdbDir.file("1hpv.pdb"));
    copyData("cif/1hpv.cif", cifDir.file("1hpv.cif"));
    const test::RunResult pdb = test::runVorn({"-o", "out", "-f", "all", "1hpv.pdb:A", "1hpv.pdb:B"}, pdbDir.path());
    const test::RunResult cif = test::runVorn({"-o", "out", "-f", "all", "1hpv.cif:A", "1hpv.cif:B"}, cifDir.path());
    ASSERT_EQ(pdb.status, 0);
    ASSERT_EQ(cif.status, 0);
    EXPECT_EQ(replaceAll(cif.out, "1hpv.cif", "1hpv.pdb"), pdb.out);
    EXPECT_NE(cif.out.find("Chain 1hpv:A loaded."), std::string::npos) << cif.out;
    int compared = 0;
    for (const char* extension : {".pdb", ".txt", ".fasta", ".spt", ".msf", ".pir", ".spdbv"}) {
        const std::string expected = test::readFile(pdbDir.file(std::string("out") + extension));
        const std::string actual = test::readFile(cifDir.file(std::string("out") + extension));
        ASSERT_FALSE(expected.empty()) << extension;
        if (std::string(extension) == ".msf") {
            // The MSF header carries the time of the run; the rest must match.
            const std::size_t expectedBody = expected.find("..");
            const std::size_t actualBody = actual.find("..");
            ASSERT_NE(expectedBody, std::string::npos);
            EXPECT_EQ(actual.substr(actualBody == std::string::npos ? 0 : actualBody), expected.substr(expectedBody));
        } else {
            EXPECT_EQ(replaceAll(actual, "1hpv.cif", "1hpv.pdb"), expected) << extension;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 7);
}

TEST(CifCli, ModelsOfAnMmcifEnsemble) {
    test::TempDir dir;
    copyData("cif/1s40.cif.gz", dir.file("1s40.cif.gz"));
    const test::RunResult run = test::runVorn({"-o", "out", "-f", "txt", "1s40:A:1", "1s40:A:3"}, dir.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Chain 1s40:A loaded (Model 1)."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Chain 1s40:A loaded (Model 3)."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Chains loaded, running alignment..."), std::string::npos) << run.out;
    EXPECT_TRUE(test::fileExists(dir.file("out.txt")));
}

// 1hpv.cif with its chain A called PROT: the whole file gives PROT and B, and the report names PROT.
TEST(CifCli, ChainOfFourCharactersIsShownUnderItsIdentifier) {
    test::TempDir dir;
    test::writeFile(dir.file("long.cif"), test::hpvCifWithChainRenamed("A", "PROT"));
    const test::RunResult run = test::runVorn({"-o", "out", "-f", "pdb,txt", "long.cif"}, dir.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Chain long:PROT loaded."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Chain long:B loaded."), std::string::npos) << run.out;
    EXPECT_NE(test::readFile(dir.file("out.txt")).find("long:PROT"), std::string::npos);
    EXPECT_FALSE(test::readFile(dir.file("out.pdb")).empty());
}

struct BraceCase {
    const char* name;
    const char* chainList;
    const char* loading;  // standard output between "Loading files..." and the line after it
    int status;           // 3: only one chain loaded
};

void PrintTo(const BraceCase& c, std::ostream* out) { *out << c.name; }

class CifChainList : public testing::TestWithParam<BraceCase> {};

TEST_P(CifChainList, NamesLongIdentifiersInBraces) {
    const BraceCase& c = GetParam();
    test::TempDir dir;
    test::writeFile(dir.file("long.cif"), test::hpvCifWithChainRenamed("A", "PROT"));
    const std::string argument = std::string("long.cif:") + c.chainList;
    const test::RunResult run = test::runVorn({"-o", "out", "-f", "txt", argument}, dir.path());
    EXPECT_EQ(run.status, c.status);
    const std::string head = "Loading files...\n";
    const std::size_t from = run.out.find(head);
    ASSERT_NE(from, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(from + head.size(), std::string(c.loading).size()), c.loading) << run.out;
}

// long.cif is 1hpv.cif with its chain A (99 residues) called PROT, and its chain B.
const BraceCase BRACE_CASES[] = {
    {"LongAndShort", "{PROT},B", "   Chain long:PROT loaded.\n   Chain long:B loaded.\nChains loaded", 0},
    {"OneRunOfIdentifiers", "B{PROT}", "   Chain long:B loaded.\n   Chain long:PROT loaded.\nChains loaded", 0},
    {"Range", "{PROT}(10-20)B", "   Chain long:PROT, residues 10-20 loaded.\n   Chain long:B loaded.\n", 0},
    {"Model", "{PROT}:1,B", "   Chain long:PROT loaded (Model 1).\n   Chain long:B loaded.\n", 0},
    {"OneCharacterInBraces", "{B}{PROT}", "   Chain long:B loaded.\n   Chain long:PROT loaded.\n", 0},
    {"Missing", "{NONE},B", " * Couldn't find chain NONE of long.cif.\n   Chain long:B loaded.\n", 3},
    {"BadRange", "{PROT}(10-999),B",
     " * Invalid range in long:PROT (10-999).\n   Chain long:B loaded.\n", 3},
    {"UnclosedBraceIsAnIdentifier", "{PR,B", " * Couldn't find chain { of long.cif.\n * Couldn't find chain P of long.cif.\n"
                                             " * Couldn't find chain R of long.cif.\n   Chain long:B loaded.\n", 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, CifChainList, testing::ValuesIn(BRACE_CASES),
                         [](const testing::TestParamInfo<BraceCase>& param) { return param.param.name; });

}  // namespace
}  // namespace vorn
