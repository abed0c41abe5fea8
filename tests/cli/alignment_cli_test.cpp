// Runs of the real binary on real families: the result files of a job, their order, the report and
// the repeatability of a run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

std::vector<std::string> zincFingers(std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names) paths.push_back(test::dataPath(std::string("zf/") + name + ".pdb"));
    return paths;
}

std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// "label" followed by a number with exactly `decimals` decimals (none: an integer), or in the "%0.4e"
// form when `exponent` is set.
bool isNumberLine(const std::string& line, const std::string& label, int decimals, bool exponent = false) {
    if (line.rfind(label, 0) != 0) return false;
    const std::string number = line.substr(label.size());
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < number.size() && std::isdigit(static_cast<unsigned char>(number[i]))) ++i;
        return i - start;
    };
    if (digits() == 0) return false;
    if (decimals > 0 && (i >= number.size() || number[i++] != '.' || digits() != static_cast<size_t>(decimals))) {
        return false;
    }
    if (exponent) {
        if (number.compare(i, 2, "e-") != 0 && number.compare(i, 2, "e+") != 0) return false;
        i += 2;
        if (digits() != 2) return false;
    }
    return i == number.size();
}

std::vector<std::string> withArgs(std::vector<std::string> args, const std::vector<std::string>& files) {
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

TEST(AlignmentCli, DefaultJobWritesPdbReportFastaAndRasmolScript) {
    test::TempDir dir;
    const auto files = zincFingers({"1ard", "1sp1", "1znf"});
    const test::RunResult result = test::runVorn(withArgs({"-o", "P", "-d0"}, files), dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"P.pdb", "P.txt", "P.fasta", "P.spt"}));
    const std::vector<std::string> out = lines(result.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[out.size() - 2], "Chains loaded, running alignment...");
    EXPECT_EQ(out.back(), "Done.");
    EXPECT_EQ(result.err, "");  // -d0: no progress display

    const std::vector<std::string> report = lines(test::readFile(dir.file("P.txt")));
    ASSERT_GE(report.size(), 5u);
    EXPECT_TRUE(report[0].front() == '(' && report[0].back() == ')') << report[0];
    EXPECT_TRUE(isNumberLine(report[1], "Core Residues: ", 0) && report[1] != "Core Residues: 0") << report[1];
    EXPECT_TRUE(isNumberLine(report[2], "Core RMSD: ", 3)) << report[2];
    EXPECT_TRUE(isNumberLine(report[3], "Raw Score: ", 3)) << report[3];
    EXPECT_EQ(report[4].rfind("Reference structure: ", 0), 0u) << report[4];  // three members: no P-value

    const std::string fasta = test::readFile(dir.file("P.fasta"));
    EXPECT_EQ(std::count(fasta.begin(), fasta.end(), '>'), 3);
    const std::string pdb = test::readFile(dir.file("P.pdb"));
    EXPECT_NE(pdb.find("ATOM  "), std::string::npos);
}

// Two identical chains: the report carries a P-value, the core is the whole chain at RMSD 0.
TEST(AlignmentCli, TwoChainsReportAPValue) {
    test::TempDir dir;
    const std::string entry = test::dataPath("1hpv.pdb");
    const test::RunResult result = test::runVorn({"-o", "P", "-d0", entry + ":A", entry + ":B"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    const std::vector<std::string> report = lines(test::readFile(dir.file("P.txt")));
    ASSERT_GE(report.size(), 6u);
    EXPECT_EQ(report[1], "Core Residues: 99");
    EXPECT_TRUE(isNumberLine(report[4], "P-value: ", 4, true)) << report[4];
}

// Every result name is taken by a directory, so each file reports its failure in the order in which
// the run writes them: the bent files (pdb first), then the rigid pdb, then the rest.
TEST(AlignmentCli, WritesBentFilesFirstThenTheRigidPdbThenTheRest) {
    test::TempDir dir;
    const char* order[] = {"P_bent.pdb", "P_bent.spt", "P_bent.spdbv", "P_bent.txt", "P_bent.fasta", "P_bent.msf",
                           "P_bent.pir", "P.pdb",      "P.spt",        "P.spdbv",    "P.txt",        "P.fasta",
                           "P.msf",      "P.pir"};
    for (const char* name : order) ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0);
    const auto files = zincFingers({"1ard", "1sp1"});
    const test::RunResult result = test::runVorn(withArgs({"-o", "P", "-d0", "-b1", "-f", "all"}, files), dir.path());
    ASSERT_EQ(result.status, 0);

    std::vector<std::string> warnings;
    for (const std::string& line : lines(result.out)) {
        if (line.rfind(" * ", 0) == 0) warnings.push_back(line);
    }
    std::vector<std::string> expected;
    for (const char* name : order) {
        const std::string file = name;
        const bool pdb = file.size() > 4 && file.compare(file.size() - 4, 4, ".pdb") == 0;
        expected.push_back(" * Can't open " + file + (pdb ? "." : " for writing."));
    }
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(lines(result.out).back(), "Done.");  // one job: warnings alone do not change the closing line
}

// The same job run twice gives the same bytes in every file (the MSF header's time aside).
TEST(AlignmentCli, RepeatedRunGivesIdenticalFiles) {
    const auto files = zincFingers({"1ard", "1bboN", "1paa", "1sp1", "1zaa1", "2drp1", "5znf"});
    test::TempDir first, second;
    for (const test::TempDir* dir : {&first, &second}) {
        const test::RunResult result = test::runVorn(withArgs({"-o", "P", "-d0", "-b1", "-f", "all"}, files), dir->path());
        ASSERT_EQ(result.status, 0) << result.out;
    }
    const std::set<std::string> names = filesIn(first.path());
    EXPECT_EQ(names.size(), 14u);
    EXPECT_EQ(names, filesIn(second.path()));
    for (const std::string& name : names) {
        std::vector<std::string> a = lines(test::readFile(first.file(name)));
        std::vector<std::string> b = lines(test::readFile(second.file(name)));
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".msf") == 0 && a.size() > 1 && b.size() > 1) {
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
    EXPECT_NE(test::readFile(with.file("P.fasta")), test::readFile(without.file("P.fasta")));
}

}  // namespace
}  // namespace vorn
