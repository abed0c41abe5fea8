// The guide-tree schedule: average linkage on known similarities and its ties, the merges along the
// tree with their reference members, and the same merges for any number of threads.
#include "align/guide_tree_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "align/helper_pool.hpp"
#include "tests/align/alignment_fixtures.hpp"
#include "tests/align/synthetic_chains.hpp"

namespace vorn {
namespace {

// A count x count similarity matrix with every lower entry `base` and the listed pairs set.
struct Similarity {
    int i;
    int j;
    float value;
};

std::vector<float> similarityMatrix(int count, float base, const std::vector<Similarity>& pairs) {
    std::vector<float> matrix(static_cast<std::size_t>(count) * count, 0.0f);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < i; ++j) matrix[static_cast<std::size_t>(i) * count + j] = base;
    }
    for (const Similarity& p : pairs) {
        const int hi = std::max(p.i, p.j);
        const int lo = std::min(p.i, p.j);
        matrix[static_cast<std::size_t>(hi) * count + lo] = p.value;
    }
    return matrix;
}

// "first+second" per join, nodes as numbers.
std::string describeJoins(const std::vector<GuideTreeJoinStep>& joins) {
    std::string text;
    for (const GuideTreeJoinStep& join : joins) {
        if (!text.empty()) text += ' ';
        text += std::to_string(join.first) + "+" + std::to_string(join.second);
    }
    return text;
}

struct LinkageCase {
    const char* name;
    int count;
    float base;
    std::vector<Similarity> pairs;
    std::string joins;  // nodes count, count + 1, ... are the joins in order
};

void PrintTo(const LinkageCase& c, std::ostream* out) { *out << c.name; }

class AverageLinkage : public testing::TestWithParam<LinkageCase> {};

TEST_P(AverageLinkage, JoinsTheClustersOfHighestMeanSimilarityFirst) {
    const LinkageCase& c = GetParam();
    std::vector<float> matrix = similarityMatrix(c.count, c.base, c.pairs);
    const std::vector<float> original = matrix;
    EXPECT_EQ(describeJoins(averageLinkageJoins(matrix, c.count)), c.joins);
    // The lower triangle is the caller's and stays as it was.
    for (int i = 0; i < c.count; ++i) {
        for (int j = 0; j < i; ++j) {
            EXPECT_EQ(matrix[static_cast<std::size_t>(i) * c.count + j], original[static_cast<std::size_t>(i) * c.count + j]);
        }
    }
}

const LinkageCase LINKAGE_CASES[] = {
    {"TwoChains", 2, 1.0f, {}, "0+1"},
    {"TwoPairsThenTheirJoin", 4, 1.0f, {{0, 1, 9}, {2, 3, 8}}, "0+1 2+3 4+5"},
    // Chain 2 is close to 0 but far from 1: the mean over {0, 1} is 5, below the 6 of chains 3
    // and 4; single linkage would have joined 2 to {0, 1} at 9 first.
    {"MeanNotNearestMember", 5, 1.0f, {{0, 1, 10}, {0, 2, 9}, {1, 2, 1}, {3, 4, 6}}, "0+1 3+4 5+2 7+6"},
    // Each side of a join weighs half, whatever its size: {0, 1, 2} against 3 is (3 + 9) / 2 = 6,
    // against 4 it is (6 + 3.5) / 2 = 4.75, so 3 joins first; weighting the sides by their chains
    // (5 against 5.17) would take 4.
    {"EachSideWeighsHalf",
     5,
     0.0f,
     {{0, 1, 10}, {0, 2, 9.5f}, {1, 2, 9.5f}, {0, 3, 3}, {1, 3, 3}, {2, 3, 9}, {0, 4, 6}, {1, 4, 6}, {2, 4, 3.5f}},
     "0+1 5+2 6+3 7+4"},
    // Equal values: the pair with the lowest lower index, then the lowest higher index.
    {"AllEqualJoinInInputOrder", 4, 2.0f, {}, "0+1 4+2 5+3"},
    {"TieGoesToTheLowestLowerIndex", 4, 0.0f, {{1, 2, 5}, {0, 3, 5}}, "0+3 1+2 4+5"},
    {"TieGoesToTheLowestHigherIndex", 4, 0.0f, {{0, 3, 5}, {0, 2, 5}}, "0+2 4+3 5+1"},
    // The first node of a join holds the lower chain index, whichever cluster was made first.
    {"FirstNodeHoldsTheLowerChain", 4, 0.0f, {{2, 3, 9}, {0, 2, 1}, {0, 3, 1}, {1, 2, 0}}, "2+3 0+4 5+1"},
};

INSTANTIATE_TEST_SUITE_P(Trees, AverageLinkage, testing::ValuesIn(LINKAGE_CASES),
                         [](const testing::TestParamInfo<LinkageCase>& param) { return std::string(param.param.name); });

TEST(AverageLinkage, OneChainHasNoJoin) {
    std::vector<float> matrix(1, 0.0f);
    EXPECT_TRUE(averageLinkageJoins(matrix, 1).empty());
}

// Single-member alignments of `count` short traces, inputIndex 0..count-1.
struct Singles {
    std::vector<AlignedStructure> structures;
    explicit Singles(int count) {
        structures.reserve(count);
        for (int i = 0; i < count; ++i) structures.push_back(test::traceOfPoints(test::linePoints(6), i));
    }
    std::vector<MultipleAlignment> working() {
        std::vector<MultipleAlignment> list;
        for (AlignedStructure& s : structures) list.push_back(alignmentFromStructure(s));
        return list;
    }
};

// A stand-in merge: the first input's members, then the second's, in their order; the score is the
// number of members, so that the trace shows which merge made what.
MultipleAlignment listingMerge(const MultipleAlignment& a, const MultipleAlignment& b, int, int) {
    MultipleAlignment result;
    result.guideTree = guideTreeJoin(a.guideTree, b.guideTree);
    result.members = a.members;
    result.members.insert(result.members.end(), b.members.begin(), b.members.end());
    result.rows.resize(result.members.size());
    result.score = static_cast<double>(result.members.size());
    return result;
}

std::vector<int> inputIndexes(const MultipleAlignment& alignment) {
    std::vector<int> out;
    for (const AlignedStructure* member : alignment.members) out.push_back(member->inputIndex);
    return out;
}

// "[first members]+[second members] refs o,m" per merge.
std::string describeTrace(const std::vector<ProgressiveMergeRecord>& trace) {
    std::string text;
    auto list = [](const std::vector<int>& members) {
        std::string s = "[";
        for (std::size_t k = 0; k < members.size(); ++k) s += (k ? "," : "") + std::to_string(members[k]);
        return s + "]";
    };
    for (const ProgressiveMergeRecord& r : trace) {
        if (!text.empty()) text += ' ';
        text += list(r.firstMembers) + "+" + list(r.secondMembers) + " refs " + std::to_string(r.referenceFirst) +
                "," + std::to_string(r.referenceSecond);
    }
    return text;
}

// Five chains: {0, 3} and {1, 4} pair up, 2 joins {1, 4}, then the two sides meet. Between the sides
// the highest similarity is 3-4 (member 1 of [0,3] and member 1 of [1,4,2]).
const std::vector<Similarity> FIVE_CHAINS = {{0, 3, 9}, {1, 4, 8}, {1, 2, 7}, {2, 4, 7}, {3, 4, 4}, {0, 2, 2}};

TEST(GuideTreeSchedule, MergesAlongTheTreeWithTheMostSimilarMembersAsReferences) {
    Singles singles(5);
    std::vector<ProgressiveMergeRecord> trace;
    const MultipleAlignment result =
        alignGuideTreeWith(singles.working(), similarityMatrix(5, 1.0f, FIVE_CHAINS), listingMerge, &trace, 1);
    EXPECT_EQ(describeTrace(trace), "[0]+[3] refs 0,0 [1]+[4] refs 0,0 [1,4]+[2] refs 0,0 [0,3]+[1,4,2] refs 1,1");
    EXPECT_EQ(inputIndexes(result), (std::vector<int>{0, 3, 1, 4, 2}));
    // count - 1 merges; the tree records them.
    EXPECT_EQ(trace.size(), 4u);
    EXPECT_EQ(result.guideTree.nodeCount(), 9);
}

TEST(GuideTreeSchedule, NoSimilarityAboveZeroTakesTheFirstMembers) {
    Singles singles(4);
    std::vector<ProgressiveMergeRecord> trace;
    alignGuideTreeWith(singles.working(), similarityMatrix(4, 0.0f, {}), listingMerge, &trace, 1);
    EXPECT_EQ(describeTrace(trace), "[0]+[1] refs 0,0 [0,1]+[2] refs 0,0 [0,1,2]+[3] refs 0,0");
}

TEST(GuideTreeSchedule, OneChainIsReturnedWithoutMergingAndNoneGivesAnEmptyAlignment) {
    Singles singles(1);
    std::vector<ProgressiveMergeRecord> trace;
    const MultipleAlignment one = alignGuideTreeWith(singles.working(), {0.0f}, listingMerge, &trace, 4);
    EXPECT_EQ(inputIndexes(one), std::vector<int>{0});
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(alignGuideTreeWith({}, {}, listingMerge, &trace, 4).memberCount(), 0);
}

// Merges that finish in an order set by the thread that runs them must still give the same trace
// and result: each merge sleeps by its inputs, so that later joins overtake earlier ones.
TEST(GuideTreeSchedule, TheSameMergesForOneTwoAndEightThreads) {
    const int count = 24;
    std::vector<Similarity> pairs;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < i; ++j) pairs.push_back({i, j, static_cast<float>((i * 7 + j * 13) % 17)});
    }
    auto sleepy = [](const MultipleAlignment& a, const MultipleAlignment& b, int o, int m) {
        std::this_thread::sleep_for(std::chrono::microseconds(200 * ((a.members[0]->inputIndex * 5 + 3) % 7)));
        return listingMerge(a, b, o, m);
    };
    std::string traces[3];
    std::vector<int> orders[3];
    const int threads[3] = {1, 2, 8};
    for (int r = 0; r < 3; ++r) {
        Singles singles(count);
        std::vector<ProgressiveMergeRecord> trace;
        const MultipleAlignment result =
            alignGuideTreeWith(singles.working(), similarityMatrix(count, 0.0f, pairs), sleepy, &trace, threads[r]);
        traces[r] = describeTrace(trace);
        orders[r] = inputIndexes(result);
        EXPECT_EQ(trace.size(), static_cast<std::size_t>(count - 1));
    }
    EXPECT_EQ(traces[1], traces[0]);
    EXPECT_EQ(traces[2], traces[0]);
    EXPECT_EQ(orders[1], orders[0]);
    EXPECT_EQ(orders[2], orders[0]);
}

TEST(GuideTreeSchedule, IndependentSubtreesMergeAtTheSameTime) {
    Singles singles(4);
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    int mostRunning = 0;
    // Each merge waits (bounded) until another runs beside it: the joins 0+1 and 2+3 can.
    auto merge = [&](const MultipleAlignment& a, const MultipleAlignment& b, int o, int m) {
        {
            std::unique_lock<std::mutex> guard(lock);
            ++running;
            mostRunning = std::max(mostRunning, running);
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return mostRunning >= 2; });
        }
        MultipleAlignment result = listingMerge(a, b, o, m);
        const std::lock_guard<std::mutex> guard(lock);
        --running;
        return result;
    };
    alignGuideTreeWith(singles.working(), similarityMatrix(4, 1.0f, {{0, 1, 9}, {2, 3, 9}}), merge, nullptr, 4);
    EXPECT_GE(mostRunning, 2);
}

// The root's merge runs alone; the threads with no merge left take parts of it. Each part waits
// (bounded) until parts run on two threads, which they can only if the idle threads help.
TEST(GuideTreeSchedule, IdleThreadsTakePartsOfTheMergesStillRunning) {
    Singles singles(3);
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread::id> rootThreads;
    bool gaveUp = false;
    auto merge = [&](const MultipleAlignment& a, const MultipleAlignment& b, int o, int m) {
        if (a.memberCount() + b.memberCount() == 3) {
            runParts(16, [&](int) {
                std::unique_lock<std::mutex> guard(lock);
                if (std::find(rootThreads.begin(), rootThreads.end(), std::this_thread::get_id()) == rootThreads.end()) {
                    rootThreads.push_back(std::this_thread::get_id());
                }
                changed.notify_all();
                if (gaveUp) return;
                gaveUp = !changed.wait_for(guard, std::chrono::seconds(10), [&] { return rootThreads.size() >= 2; });
            });
        }
        return listingMerge(a, b, o, m);
    };
    std::vector<ProgressiveMergeRecord> trace;
    const MultipleAlignment result =
        alignGuideTreeWith(singles.working(), similarityMatrix(3, 1.0f, {{0, 1, 9}}), merge, &trace, 4);
    EXPECT_GE(rootThreads.size(), 2u);
    EXPECT_EQ(describeTrace(trace), "[0]+[1] refs 0,0 [0,1]+[2] refs 0,0");
    EXPECT_EQ(inputIndexes(result), (std::vector<int>{0, 1, 2}));
}

// A merge that fails (here: memory runs out) reaches the caller once every thread has stopped.
TEST(GuideTreeSchedule, AFailedMergeReachesTheCaller) {
    for (const int threads : {1, 4}) {
        Singles singles(8);
        auto failing = [](const MultipleAlignment& a, const MultipleAlignment& b, int o, int m) {
            if (b.members[0]->inputIndex == 2) throw std::bad_alloc();
            return listingMerge(a, b, o, m);
        };
        EXPECT_THROW(alignGuideTreeWith(singles.working(), similarityMatrix(8, 1.0f, {}), failing, nullptr, threads),
                     std::bad_alloc)
            << threads;
    }
}

}  // namespace
}  // namespace vorn
