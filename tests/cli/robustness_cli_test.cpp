// Runs of the real binary on damaged and extreme input: every run ends with its closing line, and
// whatever result files it writes are well formed.
#include <gtest/gtest.h>

#include <cstdio>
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

TEST(RobustnessCli, ThousandsOfChainsTooShortToAlignEndAtOnce) {
    // Each chain of a damaged file may hold a single residue; none can take part in a merge, so the
    // job ends without results, and without first trying the millions of merges of such a job.
    test::TempDir dir;
    test::writeFile(dir.file("one.pdb"), caRecord(1, "GLY", 'A', 1, 1.0, 2.0, 3.0) + "END\n");
    std::string list;
    for (int i = 0; i < 2000; ++i) list += "one.pdb\n";
    test::writeFile(dir.file("chains.lst"), list);
    const test::RunResult run = test::runVorn({"-d0", "-v0", "-o", "out", "-L", "chains.lst"}, dir.path());
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], " * Unable to align structures, no output files generated.");
    EXPECT_EQ(out.back(), "Done.");
    EXPECT_FALSE(test::fileExists(dir.file("out.pdb")));
    EXPECT_FALSE(test::fileExists(dir.file("out.txt")));
}

}  // namespace
}  // namespace vorn
