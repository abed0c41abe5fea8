// Runs of the real binary on several threads: every result file and message must be the same for any
// thread count, and the progress counter names the count.
#include <gtest/gtest.h>


#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::filesIn;

struct FamilyCase {
    const char* name;
    std::vector<std::string> files;  // as given on the command line, under tests/data
};

// The schedule: the default one, or the guide tree (-q1), whose progress text starts with the estimates.
struct ScheduleCase {
    const char* name;
    std::vector<std::string> flags;
    const char* stage;  // the stage text in front of the counter
};

const ScheduleCase SCHEDULES[] = {{"Progressive", {}, "Pass 1, "}, {"GuideTree", {"-q1"}, "Estimating, "}};

void PrintTo(const std::tuple<FamilyCase, ScheduleCase>& c, std::ostream* out) {
    *out << std::get<0>(c).name << std::get<1>(c).name;
}

class ThreadsCli : public testing::TestWithParam<std::tuple<FamilyCase, ScheduleCase>> {};

TEST_P(ThreadsCli, EveryResultFileIsTheSameForOneTwoAndEightThreads) {
    const auto& [family, schedule] = GetParam();
    std::vector<std::string> files;
    for (const std::string& file : family.files) files.push_back(test::dataPath(file));
    struct Run {
        int threads;
        const char* counter;  // how the progress counter names the threads
    };
    const Run runs[] = {{1, "Single threaded ["}, {2, "2 threads ["}, {8, "8 threads ["}};

    test::TempDir dirs[3];
    test::RunResult results[3];
    for (int r = 0; r < 3; ++r) {
        std::vector<std::string> args = {"-o", "P", "-d1", "-b1", "-f", "all", "-t", std::to_string(runs[r].threads)};
        args.insert(args.end(), schedule.flags.begin(), schedule.flags.end());
        args.insert(args.end(), files.begin(), files.end());
        results[r] = test::runVorn(args, dirs[r].path());
        ASSERT_EQ(results[r].status, 0) << results[r].out << results[r].err;
        EXPECT_NE(results[r].err.find(std::string(schedule.stage) + runs[r].counter), std::string::npos) << results[r].err;
    }

    const std::set<std::string> names = filesIn(dirs[0].path());
    EXPECT_EQ(names.size(), 14u);  // the seven formats, rigid and bent
    for (int r = 1; r < 3; ++r) {
        SCOPED_TRACE(testing::Message() << "-t " << runs[r].threads);
        EXPECT_EQ(results[r].out, results[0].out);
        EXPECT_EQ(filesIn(dirs[r].path()), names);
        for (const std::string& name : names) {
            EXPECT_EQ(test::resultFileText(dirs[r].file(name)), test::resultFileText(dirs[0].file(name))) << name;
        }
    }
}

const FamilyCase FAMILIES[] = {FamilyCase{"ZincFingers",
                               {"zf/1ard.pdb", "zf/1bboN.pdb", "zf/1paa.pdb", "zf/1sp1.pdb", "zf/1sp2.pdb",
                                "zf/1zaa1.pdb", "zf/1zaa2.pdb", "zf/1zaa3.pdb", "zf/1zfd.pdb", "zf/1znf.pdb",
                                "zf/1znm.pdb", "zf/2drp1.pdb", "zf/2drp2.pdb", "zf/3znf.pdb", "zf/5znf.pdb"}},
                    FamilyCase{"Cytochromes",
                               {"cyt/d1cih__.pdb.gz", "cyt/d1crj__.pdb.gz", "cyt/d1csu__.pdb.gz",
                                "cyt/d1csx__.pdb.gz", "cyt/d1kyow_.pdb.gz", "cyt/d1lfma_.pdb.gz",
                                "cyt/d1m60a_.pdb.gz", "cyt/d1u74d_.pdb.gz", "cyt/d1yeb__.pdb.gz",
                                "cyt/d2pcbb_.pdb.gz"}},
                    // The five B chains of one enterotoxin entry: near-identical chains whose merges
                    // score alike, so the selection depends on every result being in its place.
                    FamilyCase{"EnterotoxinPentamer",
                               {"1tii.pdb:D", "1tii.pdb:E", "1tii.pdb:F", "1tii.pdb:G", "1tii.pdb:H"}}};

INSTANTIATE_TEST_SUITE_P(Families, ThreadsCli, testing::Combine(testing::ValuesIn(FAMILIES), testing::ValuesIn(SCHEDULES)),
                         [](const testing::TestParamInfo<std::tuple<FamilyCase, ScheduleCase>>& param) {
                             return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
                         });

}  // namespace
}  // namespace vorn
