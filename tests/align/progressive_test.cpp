#include "align/progressive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <cstdio>
#include <map>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "align/alignment_operations.hpp"
#include "align/bent_coordinates.hpp"
#include "align/merge.hpp"
#include "app/progress_display.hpp"
#include "pdb/file_location.hpp"
#include "tests/align/synthetic_chains.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

// Single-member alignments of `count` tiny chains, inputIndex 0..count-1.
struct TinyChains {
    std::vector<std::unique_ptr<PdbChain>> chains;
    std::vector<std::unique_ptr<AlignedStructure>> structures;

    explicit TinyChains(int count) {
        for (int i = 0; i < count; ++i) {
            chains.push_back(test::chainFromPoints(test::linePoints(6)));
            structures.push_back(std::make_unique<AlignedStructure>(alignedStructureCreate(*chains.back(), i)));
        }
    }
    std::vector<MultipleAlignment> working() const {
        std::vector<MultipleAlignment> list;
        for (const auto& s : structures) list.push_back(alignmentFromStructure(*s));
        return list;
    }
};

std::vector<int> inputIndexes(const MultipleAlignment& alignment) {
    std::vector<int> out;
    for (const AlignedStructure* member : alignment.members) out.push_back(member->inputIndex);
    return out;
}

// A stand-in for the merge: lists the first input's members (its reference first) before the
// second's and takes its score from a table keyed by the sorted inputIndexes of all members.
AlignmentMergeFunction scriptedMerge(std::map<std::vector<int>, double> scores) {
    return [scores](const MultipleAlignment& a, const MultipleAlignment& b, int referenceA, int referenceB) {
        MultipleAlignment result;
        result.guideTree = guideTreeJoin(a.guideTree, b.guideTree);
        std::vector<AlignedStructure*> first = a.members;
        std::vector<AlignedStructure*> second = b.members;
        std::swap(first[0], first[referenceA]);
        std::swap(second[0], second[referenceB]);
        result.members = first;
        result.members.insert(result.members.end(), second.begin(), second.end());
        result.rows.resize(result.members.size());
        std::vector<int> key = inputIndexes(result);
        std::sort(key.begin(), key.end());
        const auto found = scores.find(key);
        result.score = found == scores.end() ? 1.0 : found->second;
        return result;
    };
}

struct ExpectedMerge {
    int pass;
    std::vector<int> first;
    std::vector<int> second;
    int referenceFirst;
    int referenceSecond;
};

struct ScheduleCase {
    const char* name;
    int count;
    std::map<std::vector<int>, double> scores;
    std::vector<ExpectedMerge> merges;
};

void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }

class ProgressiveSchedule : public testing::TestWithParam<ScheduleCase> {};

void checkSchedule(const ScheduleCase& c, int threads);

// Pass-1 pairs always come in the order (1,0), (2,0), (2,1), (3,0), (3,1), (3,2).
TEST_P(ProgressiveSchedule, MergesInTheOrderOfSelectionDiscardingAndReferenceChoice) {
    const ScheduleCase& c = GetParam();
    // The merges of a pass may run on several threads; the schedule must not depend on it.
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        checkSchedule(c, threads);
    }
}

void checkSchedule(const ScheduleCase& c, int threads) {
    TinyChains tiny(c.count);
    std::vector<ProgressiveMergeRecord> trace;

    const MultipleAlignment result =
        alignProgressiveWith(tiny.working(), scriptedMerge(c.scores), nullptr, &trace, threads);

    ASSERT_EQ(trace.size(), static_cast<size_t>((c.count - 1) * (c.count - 1)));
    ASSERT_EQ(trace.size(), c.merges.size());
    for (size_t i = 0; i < trace.size(); ++i) {
        const ExpectedMerge& e = c.merges[i];
        EXPECT_EQ(trace[i].pass, e.pass) << "merge " << i;
        EXPECT_EQ(trace[i].firstMembers, e.first) << "merge " << i;
        EXPECT_EQ(trace[i].secondMembers, e.second) << "merge " << i;
        EXPECT_EQ(trace[i].referenceFirst, e.referenceFirst) << "merge " << i;
        EXPECT_EQ(trace[i].referenceSecond, e.referenceSecond) << "merge " << i;
    }
    std::vector<int> members = inputIndexes(result);
    std::sort(members.begin(), members.end());
    std::vector<int> all(c.count);
    for (int i = 0; i < c.count; ++i) all[i] = i;
    EXPECT_EQ(members, all);
    EXPECT_EQ(result.guideTree.nodeCount(), 2 * c.count - 1);
}

const ExpectedMerge pairs3[] = {{1, {1}, {0}, 0, 0}, {1, {2}, {0}, 0, 0}, {1, {2}, {1}, 0, 0}};
const ExpectedMerge pairs4[] = {{1, {1}, {0}, 0, 0}, {1, {2}, {0}, 0, 0}, {1, {2}, {1}, 0, 0},
                                {1, {3}, {0}, 0, 0}, {1, {3}, {1}, 0, 0}, {1, {3}, {2}, 0, 0}};

std::vector<ExpectedMerge> withPairs(const ExpectedMerge* pairs, int pairCount, std::vector<ExpectedMerge> later) {
    std::vector<ExpectedMerge> all(pairs, pairs + pairCount);
    all.insert(all.end(), later.begin(), later.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressiveSchedule,
    testing::Values(
        // (2,0) is best. Chain 1 is then merged against [2, 0]; its closest member by pass-1 score is
        // chain 0 (25 against 20), the selected alignment's member 1.
        ScheduleCase{"ThreeChainsReferenceIsMostSimilarMember",
                     3,
                     {{{0, 1}, 25}, {{0, 2}, 30}, {{1, 2}, 20}},
                     withPairs(pairs3, 3, {{2, {1}, {2, 0}, 0, 1}})},
        // All equal: the earliest pass-1 result (1,0) is selected; chain 2 takes (2,1), the first of
        // two equal entries, so both references stay 0.
        ScheduleCase{"EqualScoresSelectTheEarliestResult",
                     3,
                     {{{0, 1}, 10}, {{0, 2}, 10}, {{1, 2}, 10}},
                     withPairs(pairs3, 3, {{2, {2}, {1, 0}, 0, 0}})},
        // (3,2) is best; chains 1 and 0 are merged against it, the last working alignment first.
        // Their results tie at 40 and follow the working list [0, 1], so the one with chain 0 wins,
        // which also discards (1,0); chain 1 is merged last, closest to chain 0 (5).
        ScheduleCase{"NewResultsFollowTheWorkingList",
                     4,
                     {{{0, 1}, 5},
                      {{0, 2}, 1},
                      {{1, 2}, 2},
                      {{0, 3}, 3},
                      {{1, 3}, 4},
                      {{2, 3}, 50},
                      {{0, 2, 3}, 40},
                      {{1, 2, 3}, 40}},
                     withPairs(pairs4, 6, {{2, {1}, {3, 2}, 0, 0}, {2, {0}, {3, 2}, 0, 0}, {3, {1}, {0, 3, 2}, 0, 0}})},
        // (1,0) is best; the working list becomes [2, 3] by moving the last alignment into freed places.
        // Chain 3 is closest to chain 0, member 1 of [1, 0]. The surviving pass-1 result (3,2) wins
        // next; [1, 0] meets [3, 2] through its member 1 (chain 0) and member 0 of [3, 2] (chain 3),
        // the highest entry (30).
        ScheduleCase{"BothReferencesComeFromThePassOneMatrix",
                     4,
                     {{{0, 1}, 60}, {{0, 2}, 10}, {{1, 2}, 20}, {{0, 3}, 30}, {{1, 3}, 5}, {{2, 3}, 50}},
                     withPairs(pairs4, 6,
                               {{2, {3}, {1, 0}, 0, 1}, {2, {2}, {1, 0}, 0, 0}, {3, {1, 0}, {3, 2}, 1, 0}})}),
    [](const testing::TestParamInfo<ScheduleCase>& param) { return std::string(param.param.name); });

TEST(ProgressiveAlignment, SingleChainIsReturnedWithoutMerging) {
    TinyChains tiny(1);
    std::vector<ProgressiveMergeRecord> trace;
    const MultipleAlignment result = alignProgressiveWith(tiny.working(), scriptedMerge({}), nullptr, &trace, 4);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(inputIndexes(result), std::vector<int>{0});
    EXPECT_EQ(result.positionCount, 6);
}

std::string progressText(int count, int threads = 1) {
    TinyChains tiny(count);
    std::FILE* out = std::tmpfile();
    MergeProgressDisplay display(out);
    alignProgressiveWith(tiny.working(), scriptedMerge({}), &display, nullptr, threads);
    std::string text;
    std::rewind(out);
    for (int ch = std::fgetc(out); ch != EOF; ch = std::fgetc(out)) text.push_back(static_cast<char>(ch));
    std::fclose(out);
    return text;
}

TEST(ProgressiveAlignment, ShowsPassAndMergeCounterRewrittenInPlace) {
    const std::string b21(21, '\b');
    const std::string b29(29, '\b');
    // Two chains: the one merge, then the pass text rewritten after the selection (8 characters in
    // place of 29, so 21 blanks and 21 backspaces) and the counter again.
    const std::string expected = "Pass 1, Single threaded [0/1]" + b21 + "Single threaded [1/1]" + b29 + "Pass 2, " +
                                 std::string(21, ' ') + b21 + "Single threaded [1/1]";
    EXPECT_EQ(progressText(2), expected);

    // Five chains: 16 merges, a counter two digits wide, five passes.
    const std::string five = progressText(5);
    EXPECT_EQ(five.rfind("Pass 1, Single threaded [ 0/16]", 0), 0u);
    EXPECT_NE(five.find(std::string(23, '\b') + "Single threaded [10/16]"), std::string::npos);
    const std::string ending = "Pass 5, " + std::string(23, ' ') + std::string(23, '\b') + "Single threaded [16/16]";
    EXPECT_EQ(five.substr(five.size() - ending.size()), ending);
}

TEST(ProgressiveAlignment, NamesTheThreadCountAndCountsEveryFinishedMergeOnce) {
    const std::string b15(15, '\b');
    const std::string b23(23, '\b');
    EXPECT_EQ(progressText(2, 3), "Pass 1, 3 threads [0/1]" + b15 + "3 threads [1/1]" + b23 + "Pass 2, " +
                                      std::string(15, ' ') + b15 + "3 threads [1/1]");

    // Five chains on four threads: the counter shows 0 to 16 in order (shown again after each pass).
    const std::string five = progressText(5, 4);
    EXPECT_EQ(five.rfind("Pass 1, 4 threads [ 0/16]", 0), 0u);
    std::vector<int> shown;
    const std::string field = "4 threads [";
    for (std::size_t at = five.find(field); at != std::string::npos; at = five.find(field, at + 1)) {
        const int value = std::atoi(five.c_str() + at + field.size());
        if (shown.empty() || shown.back() != value) shown.push_back(value);
    }
    std::vector<int> expected(17);
    for (int i = 0; i <= 16; ++i) expected[i] = i;
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(five.ends_with("Pass 5, " + std::string(17, ' ') + std::string(17, '\b') + "4 threads [16/16]"));
}

TEST(ProgressiveAlignment, MergesOfOnePassRunAtTheSameTime) {
    TinyChains tiny(4);
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    int mostRunning = 0;
    const AlignmentMergeFunction scripted = scriptedMerge({});
    // Each merge waits (bounded) until another one runs beside it, which only threads allow.
    auto merge = [&](const MultipleAlignment& a, const MultipleAlignment& b, int referenceA, int referenceB) {
        {
            std::unique_lock<std::mutex> guard(lock);
            ++running;
            mostRunning = std::max(mostRunning, running);
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return mostRunning >= 2; });
        }
        MultipleAlignment result = scripted(a, b, referenceA, referenceB);
        const std::lock_guard<std::mutex> guard(lock);
        --running;
        return result;
    };

    alignProgressiveWith(tiny.working(), merge, nullptr, nullptr, 4);

    EXPECT_GE(mostRunning, 2);
}

// An allocation that fails inside a merge, on whichever thread it runs, reaches the caller once every
// thread has stopped, and ends nothing else.
TEST(ProgressiveAlignment, FailedAllocationInAMergeReachesTheCaller) {
    TinyChains tiny(6);
    const AlignmentMergeFunction scripted = scriptedMerge({});
    for (const int threads : {1, 3, 8}) {
        for (const int failing : {0, 5}) {
            std::atomic<int> merges{0};
            auto merge = [&](const MultipleAlignment& a, const MultipleAlignment& b, int referenceA, int referenceB) {
                ++merges;
                for (const AlignedStructure* member : b.members) {
                    if (member->inputIndex == failing) throw std::bad_alloc();
                }
                return scripted(a, b, referenceA, referenceB);
            };
            EXPECT_THROW(alignProgressiveWith(tiny.working(), merge, nullptr, nullptr, threads), std::bad_alloc)
                << threads << " threads, failing " << failing;
            EXPECT_GT(merges.load(), 0);
        }
    }
}

// A sink that writes down what it is told, in order.
class RecordingProgress : public MergeProgress {
public:
    void started(int mergeCount, int threadCount) override {
        events.push_back("start " + std::to_string(mergeCount) + " on " + std::to_string(threadCount));
    }
    void passStarted(int pass) override { events.push_back("pass " + std::to_string(pass)); }
    void stageStarted(std::string_view text, int stepCount, int) override {
        events.push_back(std::string(text) + std::to_string(stepCount));
    }
    void stepsFinished(int steps) override { events.push_back("steps " + std::to_string(steps)); }
    void mergeFinished() override {
        if (events.empty() || !events.back().starts_with("merges ")) events.push_back("merges 0");
        events.back() = "merges " + std::to_string(std::stoi(events.back().substr(7)) + 1);
    }
    std::vector<std::string> events;
};

// Four chains: 6 pairwise merges, then 2 and 1 after the first two selections (3 squared in all),
// each reported once, every pass before its merges; the last selection opens pass 4 without merges.
TEST(ProgressiveAlignment, ReportsItsStartPassesAndEveryMergeToTheSink) {
    for (const int threads : {1, 3}) {
        TinyChains tiny(4);
        RecordingProgress progress;
        alignProgressiveWith(tiny.working(), scriptedMerge({}), &progress, nullptr, threads);
        EXPECT_EQ(progress.events,
                  (std::vector<std::string>{"start 9 on " + std::to_string(threads), "merges 6", "pass 2", "merges 2",
                                            "pass 3", "merges 1", "pass 4"}))
            << threads << " threads";
    }
}

// Real families: the first chain of the first model of each file.
std::vector<std::unique_ptr<PdbChain>> loadFamily(const std::vector<std::string>& files) {
    std::vector<std::unique_ptr<PdbChain>> chains;
    for (const std::string& file : files) {
        std::unique_ptr<PdbFile> pdb = pdbLoad(test::dataPath(file), 1);
        EXPECT_TRUE(pdb && pdb->modelCount() > 0 && pdb->models[0]->chainCount() > 0) << file;
        if (!pdb || pdb->modelCount() == 0 || pdb->models[0]->chainCount() == 0) continue;
        chains.push_back(std::move(pdb->models[0]->chains[0]));
    }
    return chains;
}

struct FamilyCase {
    const char* name;
    std::vector<std::string> files;
    // Fewest positions a sound bent alignment keeps: positions must hold every member, and blocks
    // of the bent search never link fragments whose rotations differ by more than pi/4.
    int minPositions;
};

void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.name; }

class RealFamily : public testing::TestWithParam<FamilyCase> {};

TEST_P(RealFamily, BentAlignmentHoldsEveryChainInOrderAfterSquaredMemberCountMerges) {
    const FamilyCase& c = GetParam();
    std::vector<std::unique_ptr<PdbChain>> chains = loadFamily(c.files);
    ASSERT_EQ(chains.size(), c.files.size());
    const int n = static_cast<int>(chains.size());
    std::vector<std::unique_ptr<AlignedStructure>> structures;
    std::vector<MultipleAlignment> working;
    for (int i = 0; i < n; ++i) {
        structures.push_back(std::make_unique<AlignedStructure>(alignedStructureCreate(*chains[i], i)));
        working.push_back(alignmentFromStructure(*structures.back()));
    }
    std::vector<ProgressiveMergeRecord> trace;

    MultipleAlignment result = alignProgressiveWith(std::move(working), alignmentMerge, nullptr, &trace, 2);

    EXPECT_EQ(trace.size(), static_cast<size_t>((n - 1) * (n - 1)));
    ASSERT_EQ(result.memberCount(), n);
    ASSERT_GE(result.positionCount, c.minPositions);
    ASSERT_GT(result.blockCount(), 0);
    EXPECT_GT(result.score, 0);

    std::vector<int> leaves;
    for (const GuideTreeNode& node : result.guideTree.nodes) {
        if (node.structureIndex >= 0) leaves.push_back(node.structureIndex);
    }
    std::sort(leaves.begin(), leaves.end());
    std::vector<int> all(n);
    for (int i = 0; i < n; ++i) all[i] = i;
    EXPECT_EQ(leaves, all);
    EXPECT_EQ(result.guideTree.nodeCount(), 2 * n - 1);

    EXPECT_EQ(result.blocks.front().first, 0);
    EXPECT_EQ(result.blocks.back().last, result.positionCount - 1);
    for (int k = 0; k < n; ++k) {
        const AlignmentRow& row = result.rows[k];
        ASSERT_EQ(static_cast<int>(row.cells.size()), result.positionCount);
        for (int p = 0; p < result.positionCount; ++p) {
            const AlignedResidue& cell = row.cells[p];
            ASSERT_EQ(cell.present, 1) << "member " << k << " position " << p;
            ASSERT_TRUE(cell.residueIndex >= 0 && cell.residueIndex < result.members[k]->residueCount);
            EXPECT_TRUE(result.members[k]->residues[cell.residueIndex].present);
            // Blocks are chained strictly forward in every member, so indices increase everywhere.
            if (p > 0) {
                EXPECT_LT(row.cells[p - 1].residueIndex, cell.residueIndex) << "member " << k << " position " << p;
            }
        }
        for (const AlignedBlock& block : result.blocks) {
            for (int p = block.first + 1; p <= block.last; ++p) {
                EXPECT_EQ(row.cells[p].residueIndex, row.cells[p - 1].residueIndex + 1);
            }
        }
    }

    // Bent coordinates: every aligned C-alpha atom moves exactly onto its fitted cell.
    applyBentTransforms(result);
    for (int k = 0; k < n; ++k) {
        const PdbChain& chain = *result.members[k]->chain;
        for (int p = 0; p < result.positionCount; ++p) {
            const AlignedResidue& cell = result.rows[k].cells[p];
            const PdbResidue& residue = chain.residues[cell.residueIndex];
            for (int a = residue.firstAtom; a <= residue.lastAtom; ++a) {
                if (std::string(chain.atoms[a].name) != " CA ") continue;
                EXPECT_EQ(chain.atoms[a].x, cell.ca.x) << "member " << k << " position " << p;
                EXPECT_EQ(chain.atoms[a].y, cell.ca.y);
                EXPECT_EQ(chain.atoms[a].z, cell.ca.z);
                break;
            }
        }
    }
}

// Zinc fingers: the shortest has 25 residues; the bent search keeps the conserved second strand
// and helix of every finger (16 positions) and leaves the first hairpin, whose short, nearly straight
// windows fit with rotations too far apart to link, to the rigid core extension.
// Cytochromes: the shortest has 103 residues; about 98 positions are common to all ten.
const std::vector<std::string> ZINC_FINGER_FILES = {
    "zf/1ard.pdb",  "zf/1bboN.pdb", "zf/1paa.pdb",  "zf/1sp1.pdb",  "zf/1sp2.pdb",
    "zf/1zaa1.pdb", "zf/1zaa2.pdb", "zf/1zaa3.pdb", "zf/1zfd.pdb",  "zf/1znf.pdb",
    "zf/1znm.pdb",  "zf/2drp1.pdb", "zf/2drp2.pdb", "zf/3znf.pdb",  "zf/5znf.pdb"};

INSTANTIATE_TEST_SUITE_P(
    Cases, RealFamily,
    testing::Values(FamilyCase{"ZincFingers", ZINC_FINGER_FILES, 15},
                    FamilyCase{"Cytochromes",
                               {"cyt/d1cih__.pdb.gz", "cyt/d1crj__.pdb.gz", "cyt/d1csu__.pdb.gz",
                                "cyt/d1csx__.pdb.gz", "cyt/d1kyow_.pdb.gz", "cyt/d1lfma_.pdb.gz",
                                "cyt/d1m60a_.pdb.gz", "cyt/d1u74d_.pdb.gz", "cyt/d1yeb__.pdb.gz",
                                "cyt/d2pcbb_.pdb.gz"},
                               90}),
    [](const testing::TestParamInfo<FamilyCase>& param) { return std::string(param.param.name); });

// The column of every residue in an independent alignment of the zinc fingers (see tests/data/zf):
// for each file name, the column of residue index n at element n.
std::map<std::string, std::vector<int>> peerColumns() {
    std::map<std::string, std::vector<int>> columns;
    std::string name;
    int column = 0;
    std::istringstream text(test::readFile(test::dataPath("zf/peer_alignment.fasta")));
    std::string line;
    while (std::getline(text, line)) {
        if (!line.empty() && line[0] == '>') {
            name = line.substr(1);
            column = 0;
            continue;
        }
        for (const char letter : line) {
            if (letter != '-') columns[name].push_back(column);
            ++column;
        }
    }
    return columns;
}

TEST(ProgressiveAlignment, ZincFingerPositionsAgreeWithAnIndependentAlignment) {
    const std::map<std::string, std::vector<int>> peer = peerColumns();
    ASSERT_EQ(peer.size(), ZINC_FINGER_FILES.size());
    std::vector<std::unique_ptr<PdbChain>> chains = loadFamily(ZINC_FINGER_FILES);
    ASSERT_EQ(chains.size(), ZINC_FINGER_FILES.size());
    std::vector<PdbChain*> borrowed;
    for (auto& chain : chains) borrowed.push_back(chain.get());
    std::vector<std::unique_ptr<AlignedStructure>> structures;

    const MultipleAlignment result = alignProgressive(borrowed, nullptr, structures, 1);

    ASSERT_GT(result.positionCount, 0);
    std::vector<const std::vector<int>*> columnsOf;
    for (const AlignedStructure* member : result.members) {
        const std::string& file = ZINC_FINGER_FILES[member->inputIndex];
        const auto found = peer.find(file.substr(file.find('/') + 1));
        ASSERT_NE(found, peer.end()) << file;
        ASSERT_EQ(static_cast<int>(found->second.size()), member->residueCount) << file;
        columnsOf.push_back(&found->second);
    }
    // Pairs of members whose residues at one position also share a column of the other alignment.
    int agreeing = 0;
    int pairs = 0;
    for (int p = 0; p < result.positionCount; ++p) {
        for (int i = 0; i < result.memberCount(); ++i) {
            for (int j = i + 1; j < result.memberCount(); ++j) {
                ++pairs;
                if ((*columnsOf[i])[result.rows[i].cells[p].residueIndex] ==
                    (*columnsOf[j])[result.rows[j].cells[p].residueIndex]) {
                    ++agreeing;
                }
            }
        }
    }
    EXPECT_GE(agreeing, pairs * 95 / 100) << agreeing << " of " << pairs << " pairs agree";
}

TEST(ProgressiveAlignment, EntryPointMakesOneStructurePerChainInInputOrder) {
    std::vector<std::unique_ptr<PdbChain>> chains = loadFamily({"zf/1zaa1.pdb", "zf/1zaa2.pdb", "zf/1zaa3.pdb"});
    ASSERT_EQ(chains.size(), 3u);
    std::vector<PdbChain*> borrowed;
    for (auto& chain : chains) borrowed.push_back(chain.get());
    std::vector<std::unique_ptr<AlignedStructure>> structures;

    const MultipleAlignment result = alignProgressive(borrowed, nullptr, structures, 1);

    ASSERT_EQ(structures.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(structures[i]->inputIndex, i);
        EXPECT_EQ(structures[i]->chain, borrowed[i]);
    }
    ASSERT_EQ(result.memberCount(), 3);
    for (const AlignedStructure* member : result.members) {
        EXPECT_TRUE(member == structures[0].get() || member == structures[1].get() || member == structures[2].get());
    }
    EXPECT_GT(result.positionCount, 0);
}

}  // namespace
}  // namespace vorn
