// Runs of the real binary with the guide-tree schedule (-q1): its progress display, and a chain that
// aligns with nothing ending the job as in the default schedule.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

const std::vector<std::string> FIVE_FINGERS = {"zf/1ard.pdb", "zf/1bboN.pdb", "zf/1paa.pdb", "zf/1sp1.pdb",
                                               "zf/1sp2.pdb"};

// What a terminal shows after the text: a backspace moves back one column, anything else overwrites.
std::string screenOf(const std::string& text) {
    std::string screen;
    std::size_t column = 0;
    for (const char c : text) {
        if (c == '\b') {
            if (column > 0) --column;
        } else if (c == '\n') {
            screen.clear();
            column = 0;
        } else {
            if (column < screen.size()) {
                screen[column] = c;
            } else {
                screen += c;
            }
            ++column;
        }
    }
    return screen.substr(0, screen.find_last_not_of(' ') + 1);
}

TEST(GuideTreeCli, ProgressShowsTheEstimatesThenTheMerges) {
    test::TempDir dir;
    std::vector<std::string> args = {"-o", "P", "-q1", "-d1", "-t", "1"};
    for (const std::string& file : FIVE_FINGERS) args.push_back(test::dataPath(file));
    const test::RunResult run = test::runVorn(args, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    // Ten estimates of five chains, then four merges; the counter follows the stage text.
    EXPECT_EQ(run.err.rfind("Estimating, Single threaded [ 0/10]", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Single threaded [10/10]"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Merging, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Single threaded [0/4]"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_EQ(screenOf(run.err.substr(0, run.err.size() - 1)), "Merging, Single threaded [4/4]");
    // The default schedule's pass counter never appears.
    EXPECT_EQ(run.err.find("Pass "), std::string::npos);
    EXPECT_NE(run.out.find(" -p1 -q1 -c 5.0000 "), std::string::npos) << run.out;
}

std::string caRecord(int serial, int number, double x, double y, double z) {
    char line[96];
    std::snprintf(line, sizeof line, "ATOM  %5d  CA  GLY A%4d    %8.3f%8.3f%8.3f  1.00 20.00           C  \n", serial,
                  number, x, y, z);
    return line;
}

// A straight chain with its C-alphas 6 Angstrom apart matches no window of a real protein, so every
// merge with it finds no block: both schedules end the job with the same warning and no file.
TEST(GuideTreeCli, AChainThatAlignsWithNothingEndsTheJobAsInTheDefaultSchedule) {
    std::string rod;
    for (int i = 0; i < 30; ++i) rod += caRecord(i + 1, i + 1, 6.0 * i, 0.0, 0.0);
    rod += "END\n";
    for (const bool guideTree : {false, true}) {
        SCOPED_TRACE(guideTree ? "-q1" : "default");
        test::TempDir dir;
        test::writeFile(dir.file("rod.pdb"), rod);
        std::vector<std::string> args = {"-o", "P", "-d0", "-t", "4"};
        if (guideTree) args.push_back("-q1");
        for (const std::string& file : FIVE_FINGERS) args.push_back(test::dataPath(file));
        args.push_back("rod.pdb");
        const test::RunResult run = test::runVorn(args, dir.path());
        EXPECT_EQ(run.status, 3);  // the job failed
        const std::string ending = "Chains loaded, running alignment...\n"
                                   " * Unable to align structures, no output files generated.\n"
                                   "Done.\n";
        ASSERT_GE(run.out.size(), ending.size());
        EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending) << run.out;
        EXPECT_EQ(test::filesIn(dir.path()), std::set<std::string>{"rod.pdb"});
    }
}

}  // namespace
}  // namespace vorn
