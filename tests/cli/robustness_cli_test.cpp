// Runs of the real binary on damaged and extreme input: every run ends with its closing line, and
// whatever result files it writes are well formed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// One ATOM record of a C-alpha in its columns.
std::string caRecord(int serial, const char* residueName, char chainId, int number, double x, double y, double z) {
    char line[96];
    std::snprintf(line, sizeof line, "ATOM  %5d  CA  %-3s %c%4d    %8.3f%8.3f%8.3f  1.00 20.00           C  \n", serial,
                  residueName, chainId, number, x, y, z);
    return line;
}

// The zinc finger 1ard as mmCIF, moved by `shift` Å along every axis and renumbered by `numberShift`:
// mmCIF holds values that PDB columns cannot.
std::string shiftedZincFingerCif(double shift, int numberShift) {
    std::string cif =
        "data_shifted\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.label_atom_id\n"
        "_atom_site.label_comp_id\n_atom_site.auth_asym_id\n_atom_site.auth_seq_id\n_atom_site.Cartn_x\n"
        "_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    for (const std::string& line : lines(test::readFile(test::dataPath("zf/1ard.pdb")))) {
        if (line.rfind("ATOM  ", 0) != 0) continue;
        std::string name = line.substr(12, 4);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        char row[160];
        std::snprintf(row, sizeof row, "ATOM %d %s %s A %d %.3f %.3f %.3f\n", std::atoi(line.substr(6, 5).c_str()),
                      name.c_str(), line.substr(17, 3).c_str(), std::atoi(line.substr(22, 4).c_str()) + numberShift,
                      std::atof(line.substr(30, 8).c_str()) + shift, std::atof(line.substr(38, 8).c_str()) + shift,
                      std::atof(line.substr(46, 8).c_str()) + shift);
        cif += row;
    }
    return cif;
}

TEST(RobustnessCli, StructureFilesOfFarAwayChainsKeepTheirColumns) {
    // Two copies of one chain 200,000 Å from the origin, numbered from 50102: the result
    // files hold coordinates and residue numbers wider than their PDB columns.
    test::TempDir dir;
    test::writeFile(dir.file("far.cif"), shiftedZincFingerCif(200000.0, 50000));
    const test::RunResult run = test::runVorn({"-d0", "-b1", "-o", "out", "far.cif", "far.cif"}, dir.path());
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(lines(run.out).back(), "Done.") << run.out;
    EXPECT_NE(test::readFile(dir.file("out.txt")).find("Core RMSD: 0.000\n"), std::string::npos);
    for (const char* name : {"out.pdb", "out_bent.pdb"}) {
        const std::vector<std::string> records = lines(test::readFile(dir.file(name)));
        ASSERT_GT(records.size(), 100u) << name;
        int atoms = 0;
        for (const std::string& record : records) {
            ASSERT_EQ(record.size(), 80u) << name << ": [" << record << "]";
            if (record.rfind("ATOM  ", 0) != 0) continue;
            ++atoms;
            // 102 + 50000 wraps to 102 and on; the coordinates lose decimals, not columns.
            EXPECT_GE(std::atoi(record.substr(22, 4).c_str()), 102) << record;
            EXPECT_NEAR(std::atof(record.substr(30, 8).c_str()), 200000.0, 100.0) << record;
        }
        EXPECT_GT(atoms, 400) << name;
    }
}

TEST(RobustnessCli, ThousandsOfChainsTooShortToAlignEndAtOnce) {
    // Each chain of a damaged file may hold a single residue; none can take part in a merge, so the
    // job ends without results, and without first trying the millions of merges of such a job.
    test::TempDir dir;
    test::writeFile(dir.file("one.pdb"), caRecord(1, "GLY", 'A', 1, 1.0, 2.0, 3.0) + "END\n");
    std::string list;
    for (int i = 0; i < 2000; ++i) list += "one.pdb\n";
    test::writeFile(dir.file("chains.lst"), list);
    const test::RunResult run = test::runVorn({"-d0", "-v0", "-o", "out", "-L", "chains.lst"}, dir.path());
    EXPECT_EQ(run.status, 3);
    const std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], " * Unable to align structures, no output files generated.");
    EXPECT_EQ(out.back(), "Done.");
    EXPECT_FALSE(test::fileExists(dir.file("out.pdb")));
    EXPECT_FALSE(test::fileExists(dir.file("out.txt")));
}

}  // namespace
}  // namespace vorn
