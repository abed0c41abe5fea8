// Runs of the real binary whose result files must stay byte for byte those of tests/golden/engine
// (the MSF time line aside): any change to the engine's search that alters a single link, block or
// transform shows here.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

struct GoldenCase {
    const char* family;        // directory under tests/data and tests/golden/engine
    int partialPositions;      // the -p value
    const char* threads;       // the -t value, "" for the default
};

void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.family << " -p" << c.partialPositions << " -t " << (*c.threads ? c.threads : "default");
}

// The expected file: the one of this -p value, else the one both -p values share.
std::string expectedFile(const GoldenCase& c, const std::string& name) {
    const std::string root = test::dataPath(std::string("../golden/engine/") + c.family + "/");
    const std::string own = root + "p" + std::to_string(c.partialPositions) + "/" + name;
    return test::fileExists(own) ? own : root + "common/" + name;
}

class GoldenResults : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenResults, EveryResultFileEqualsTheStoredOne) {
    const GoldenCase& c = GetParam();
    std::vector<std::string> args = {"-o", "P", "-d0", "-b1", "-f", "all", "-p" + std::to_string(c.partialPositions)};
    if (*c.threads) {
        args.push_back("-t");
        args.push_back(c.threads);
    }
    for (const std::string& name : test::filesIn(test::dataPath(c.family))) {
        if (name.find(".pdb") != std::string::npos) args.push_back(test::dataPath(std::string(c.family) + "/" + name));
    }
    test::TempDir dir;
    const test::RunResult result = test::runVorn(args, dir.path());
    ASSERT_EQ(result.status, 0) << result.out;

    const std::set<std::string> names = test::filesIn(dir.path());
    EXPECT_EQ(names.size(), 14u);  // the seven formats, rigid and bent
    for (const std::string& name : names) {
        const std::string expected = expectedFile(c, name);
        ASSERT_TRUE(test::fileExists(expected)) << expected;
        EXPECT_TRUE(test::resultFileText(dir.file(name)) == test::resultFileText(expected)) << name << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Families, GoldenResults,
                         testing::Values(GoldenCase{"zf", 0, ""}, GoldenCase{"zf", 1, "3"},
                                         GoldenCase{"cyt", 0, "1"}, GoldenCase{"cyt", 1, ""}),
                         [](const testing::TestParamInfo<GoldenCase>& param) {
                             return std::string(param.param.family) + "_p" +
                                    std::to_string(param.param.partialPositions) + "_t" +
                                    (*param.param.threads ? param.param.threads : "default");
                         });

}  // namespace
}  // namespace vorn
