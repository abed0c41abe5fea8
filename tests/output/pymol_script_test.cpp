#include "output/pymol_script.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <optional>
#include <sstream>

#include "pdb/pdb_writer.hpp"
#include "tests/output/alignment_fixture.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::AlignmentFixture;

// Four members whose chains PyMOL names in four different ways: a double quote (which it cannot
// name), '*' (a wildcard unless escaped), a blank and ','. Member 0 has negative numbers; member 1
// has insertion codes (27 27A 27B 28 29 29A), and its first fully aligned block starts at 27A, so
// that a plain range 27-29 would also take 27 and 29A. Blocks over residues 3-6 and 8-10 are
// fully aligned; the one over 0-1 is not (member 2 lacks a cell).
class PymolScript : public testing::Test {
protected:
    void SetUp() override {
        const std::string letters = "ACDEFGHIKLMN";
        f.addMember("neg:\"", '"', letters, -5);
        f.addMember("ins code", '*', letters, 25);
        f.addMember("blank", ' ', letters, 1);
        f.addMember("ins-code", ',', letters, 100);
        const int numbers[12] = {25, 26, 27, 27, 27, 28, 29, 29, 30, 31, 32, 33};
        const char codes[12] = {' ', ' ', ' ', 'A', 'B', ' ', ' ', 'A', ' ', ' ', ' ', ' '};
        for (int k = 0; k < 12; ++k) {
            f.chain(1).residues[k].number = numbers[k];
            f.chain(1).residues[k].insertionCode = codes[k];
        }
        std::vector<std::vector<int>> cells(4);
        for (int m = 0; m < 4; ++m) {
            for (int r : {0, 1}) cells[m].push_back(m == 2 && r == 1 ? -1 : r);
            for (int r : {3, 4, 5, 6, 8, 9, 10}) cells[m].push_back(r);
        }
        f.setCells(cells);
        f.addBlock(0, 1);
        f.addBlock(2, 5);
        f.addBlock(6, 8);
    }

    // The PDB file and the script beside it, in a directory of an awkward name (PyMOL itself runs
    // scripts from UTF-8 paths only).
    std::string write() {
        dirName = dir.file("it's a \"dir\" \xc3\xa9");
        EXPECT_EQ(mkdir(dirName.c_str(), 0755), 0);
        std::vector<const PdbChain*> chains;
        for (int m = 0; m < 4; ++m) chains.push_back(&f.chain(m));
        std::FILE* pdb = std::fopen((dirName + "/s t\xc3\xa9.pdb").c_str(), "wb");
        pdbWriteChains(chains, pdb);
        std::fclose(pdb);
        const std::string script = dirName + "/view.pml";
        EXPECT_EQ(writePymolScript(script, "s t\xc3\xa9.pdb", f.alignment()), 1);
        return script;
    }

    AlignmentFixture f;
    test::TempDir dir;
    std::string dirName;
};

TEST_F(PymolScript, SelectsExactlyTheFullyAlignedResiduesWhateverTheChainIdentifier) {
    const std::string script = write();
    const std::string text = test::readFile(script);
    // Ranges only where they take no other residue; the chain PyMOL cannot name is "not the others".
    EXPECT_NE(text.find("select view_ins_code, view_ins_code or (view and chain \"\\*\" and resi "
                        "27A+27B+28+29+30-32)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("select view_neg__, view_neg__ or (view and not (chain \"\" or chain \"\\*\" or chain "
                        "\"\\,\") and resi \\-2-1+3-5)\n"),
              std::string::npos)
        << text;

    const auto run = test::runPymol(script);
    if (!run) GTEST_SKIP() << "PyMOL is not installed";
    EXPECT_EQ(run->errors, "");
    std::map<std::string, std::pair<int, std::string>> selections;
    int objectAtoms = -1;
    for (const auto& record : run->records) {
        if (record[0] == "object" && record[1] == "view") objectAtoms = std::stoi(record[2]);
        if (record[0] == "selection" && record.size() == 4) selections[record[1]] = {std::stoi(record[2]), record[3]};
    }
    EXPECT_EQ(objectAtoms, 48);  // loaded from beside the script, not from the working directory
    // One C-alpha per residue: seven residues of each member in the two fully aligned blocks.
    const std::pair<const char*, const char*> expected[] = {
        {"view_neg__", "255,0,0"}, {"view_ins_code", "0,0,255"}, {"view_blank", "0,255,0"},
        {"view_ins_code_2", "160,32,240"}};
    for (const auto& [name, colour] : expected) {
        ASSERT_TRUE(selections.count(name)) << name;
        EXPECT_EQ(selections[name].first, 7) << name;
        EXPECT_EQ(selections[name].second, colour) << name;
    }
    EXPECT_EQ(selections["view_core"].first, 28);
}

}  // namespace
}  // namespace vorn
