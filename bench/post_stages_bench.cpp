// Times each stage after the engine (bent outputs, rigid refinement, core extension, statistics,
// partial positions, writing) without running the engine again: `save` runs the engine once on a
// job and stores its bent alignment in a file; `run` loads the same chains, restores the alignment
// from that file and runs the stages as the program does, writing the job's result files.
// Usage: post_stages_bench save CACHE vorn-arguments...
//        post_stages_bench run CACHE vorn-arguments...
//        post_stages_bench grow CACHE N BIG-CACHE vorn-arguments...
// The vorn arguments are those of the program (one job: -o prefix, options, file arguments).
// `grow` is for sets too large to run the engine on, made of N originals followed by copies of them
// (copy c of original c mod N, as bench/make_scale_set.py writes them): CACHE holds the engine's
// alignment of the N originals alone; each copy gets its original's row (its own residues at the
// same residue indices) and joins the guide tree next to its original, the copies of one original
// added one by one, as the engine merges near-identical chains first. BIG-CACHE is then used by
// `run` with the arguments of the whole set.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "align/alignment_operations.hpp"
#include "align/guide_tree_schedule.hpp"
#include "align/progressive.hpp"
#include "app/alignment_run.hpp"
#include "app/chain_selection.hpp"
#include "app/job_driver.hpp"
#include "app/options.hpp"

namespace {

using namespace vorn;

constexpr int CACHE_VERSION = 1;

struct CacheFile {
    std::FILE* file = nullptr;
    bool ok = true;
    ~CacheFile() {
        if (file) std::fclose(file);
    }
    template <typename T>
    void put(const T& value) {
        ok = ok && std::fwrite(&value, sizeof value, 1, file) == 1;
    }
    template <typename T>
    T get() {
        T value{};
        ok = ok && std::fread(&value, sizeof value, 1, file) == 1;
        return value;
    }
};

void putAlignment(CacheFile& out, const MultipleAlignment& alignment, int fileCount) {
    out.put(CACHE_VERSION);
    out.put(fileCount);
    out.put(alignment.memberCount());
    for (const AlignedStructure* member : alignment.members) out.put(member->inputIndex);
    out.put(alignment.guideTree.root);
    out.put(alignment.guideTree.nodeCount());
    for (const GuideTreeNode& node : alignment.guideTree.nodes) out.put(node);
    out.put(alignment.score);
    out.put(alignment.coreRmsd);
    out.put(alignment.pValue);
    out.put(alignment.positionCount);
    for (const AlignmentRow& row : alignment.rows) {
        out.put(row.weight);
        for (const AlignedResidue& cell : row.cells) out.put(cell);
    }
    out.put(alignment.blockCount());
    for (const AlignedBlock& block : alignment.blocks) out.put(block);
    out.put(static_cast<int>(alignment.orderTable.size()));
    for (const std::vector<int>& entry : alignment.orderTable) {
        out.put(static_cast<int>(entry.size()));
        for (int v : entry) out.put(v);
    }
    out.put(static_cast<int>(alignment.centroids.size()));
    for (const Vec3& c : alignment.centroids) out.put(c);
}

bool getAlignment(CacheFile& in, MultipleAlignment& alignment, int fileCount,
                  std::vector<std::unique_ptr<AlignedStructure>>& structures) {
    if (in.get<int>() != CACHE_VERSION || in.get<int>() != fileCount) return false;
    const int members = in.get<int>();
    if (!in.ok || members != static_cast<int>(structures.size())) return false;
    for (int k = 0; k < members; ++k) {
        const int index = in.get<int>();
        if (index < 0 || index >= members) return false;
        alignment.members.push_back(structures[index].get());
    }
    alignment.guideTree.root = in.get<int>();
    alignment.guideTree.nodes.resize(in.get<int>());
    for (GuideTreeNode& node : alignment.guideTree.nodes) node = in.get<GuideTreeNode>();
    alignment.score = in.get<double>();
    alignment.coreRmsd = in.get<double>();
    alignment.pValue = in.get<double>();
    alignment.positionCount = in.get<int>();
    alignment.rows.resize(members);
    for (AlignmentRow& row : alignment.rows) {
        row.weight = in.get<double>();
        row.cells.resize(alignment.positionCount);
        for (AlignedResidue& cell : row.cells) cell = in.get<AlignedResidue>();
    }
    alignment.blocks.resize(in.get<int>());
    for (AlignedBlock& block : alignment.blocks) block = in.get<AlignedBlock>();
    alignment.orderTable.resize(in.get<int>());
    for (std::vector<int>& entry : alignment.orderTable) {
        entry.resize(in.get<int>());
        for (int& v : entry) v = in.get<int>();
    }
    alignment.centroids.resize(in.get<int>());
    for (Vec3& c : alignment.centroids) c = in.get<Vec3>();
    return in.ok;
}

// The tree of `alignment` with each original's leaf replaced by that original joined, one by one,
// with its copies (copy c of original c mod originals, chain index originals + c).
GuideTree grownTree(const GuideTree& tree, int node, int originals, int chains) {
    const GuideTreeNode& at = tree.nodes[node];
    if (at.firstChild < 0) {
        GuideTree group;
        group.nodes.push_back(GuideTreeNode{at.structureIndex, -1, -1});
        for (int copy = at.structureIndex + originals; copy < chains; copy += originals) {
            GuideTree leaf;
            leaf.nodes.push_back(GuideTreeNode{copy, -1, -1});
            group = guideTreeJoin(group, leaf);
        }
        return group;
    }
    GuideTree first = grownTree(tree, at.firstChild, originals, chains);
    if (at.secondChild < 0) return first;
    return guideTreeJoin(first, grownTree(tree, at.secondChild, originals, chains));
}

// The alignment of every chain made from the originals' alignment; false when a copy's residues
// differ in number from its original's.
bool growAlignment(const MultipleAlignment& small, int originals,
                   const std::vector<std::unique_ptr<AlignedStructure>>& structures, MultipleAlignment& big) {
    const int chains = static_cast<int>(structures.size());
    big.guideTree = grownTree(small.guideTree, small.guideTree.root, originals, chains);
    big.score = small.score;
    big.positionCount = small.positionCount;
    big.blocks = small.blocks;
    big.members = small.members;
    big.rows = small.rows;
    std::vector<int> rowOf(originals, 0);
    for (int k = 0; k < originals; ++k) rowOf[small.members[k]->inputIndex] = k;
    for (int index = originals; index < chains; ++index) {
        const int original = (index - originals) % originals;
        AlignedStructure& copy = *structures[index];
        if (copy.residueCount != structures[original]->residueCount) return false;
        AlignmentRow row = small.rows[rowOf[original]];
        for (AlignedResidue& cell : row.cells) cell = copy.residues[cell.residueIndex];
        big.members.push_back(&copy);
        big.rows.push_back(std::move(row));
    }
    alignmentBuildOrderTable(big);
    alignmentBuildCentroids(big);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool grow = argc >= 6 && std::strcmp(argv[1], "grow") == 0;
    if (argc < 4 || (std::strcmp(argv[1], "save") != 0 && std::strcmp(argv[1], "run") != 0 && !grow)) {
        std::fprintf(stderr, "usage: %s save|run CACHE vorn-arguments...\n"
                     "       %s grow CACHE N BIG-CACHE vorn-arguments...\n", argv[0], argv[0]);
        return 1;
    }
    const bool save = std::strcmp(argv[1], "save") == 0;
    const std::string cacheName = argv[2];
    const int originals = grow ? std::atoi(argv[3]) : 0;
    const int firstArgument = grow ? 5 : 3;
    const ParsedRun run = parseRun(std::vector<std::string>(argv + firstArgument, argv + argc), nullptr);
    if (!run.ready || run.jobs.size() != 1) {
        std::fprintf(stderr, "need the arguments of one job\n");
        return 1;
    }
    const JobSpec& job = run.jobs.front();
    const RunSettings& settings = run.settings;
    const LogTarget log{1, nullptr};

    std::vector<std::unique_ptr<PdbChain>> chains;
    for (const std::string& argument : job.files) applyChainList(argument, settings, chains, LogTarget{0, nullptr});
    if (chains.size() < 2) {
        std::fprintf(stderr, "fewer than two chains\n");
        return 1;
    }
    if (settings.relabelChains == 1) relabelChainList(chains);
    std::vector<PdbChain*> chainList;
    for (const std::unique_ptr<PdbChain>& chain : chains) chainList.push_back(chain.get());
    const int fileCount = static_cast<int>(job.files.size());

    std::vector<std::unique_ptr<AlignedStructure>> structures;
    MultipleAlignment alignment;
    if (save) {
        const auto start = std::chrono::steady_clock::now();
        alignment = settings.guideTreeSchedule == 1
                        ? alignGuideTree(chainList, nullptr, structures, runThreadCount(settings))
                        : alignProgressive(chainList, nullptr, structures, runThreadCount(settings));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CacheFile out;
        out.file = std::fopen(cacheName.c_str(), "wb");
        if (!out.file) {
            std::fprintf(stderr, "cannot create %s\n", cacheName.c_str());
            return 1;
        }
        putAlignment(out, alignment, fileCount);
        std::printf("engine: %zu chains, %d threads, %.1f s wall, %d positions, %d blocks%s\n", chains.size(),
                    runThreadCount(settings), seconds, alignment.positionCount, alignment.blockCount(),
                    out.ok ? "" : " (cache not written)");
        return out.ok ? 0 : 1;
    }

    for (std::size_t i = 0; i < chainList.size(); ++i) {
        structures.push_back(std::make_unique<AlignedStructure>(alignedStructureCreate(*chainList[i], static_cast<int>(i))));
    }
    if (grow) {
        if (originals < 1 || originals > static_cast<int>(structures.size())) {
            std::fprintf(stderr, "N must be between 1 and the number of chains\n");
            return 1;
        }
        std::vector<std::unique_ptr<AlignedStructure>> first(originals);
        for (int k = 0; k < originals; ++k) first[k] = std::make_unique<AlignedStructure>(*structures[k]);
        CacheFile in;
        in.file = std::fopen(cacheName.c_str(), "rb");
        MultipleAlignment small;
        if (!in.file || !getAlignment(in, small, originals, first)) {
            std::fprintf(stderr, "cannot read the alignment of the %d originals from %s\n", originals,
                         cacheName.c_str());
            return 1;
        }
        // The small alignment's members are the copies in `first`; point them at the structures.
        for (AlignedStructure*& member : small.members) member = structures[member->inputIndex].get();
        if (!growAlignment(small, originals, structures, alignment)) {
            std::fprintf(stderr, "a copy's residues differ from its original's\n");
            return 1;
        }
        CacheFile out;
        out.file = std::fopen(argv[4], "wb");
        if (!out.file) {
            std::fprintf(stderr, "cannot create %s\n", argv[4]);
            return 1;
        }
        putAlignment(out, alignment, fileCount);
        std::printf("grown: %zu chains from %d, %d positions, %d blocks%s\n", chains.size(), originals,
                    alignment.positionCount, alignment.blockCount(), out.ok ? "" : " (cache not written)");
        return out.ok ? 0 : 1;
    }
    CacheFile in;
    in.file = std::fopen(cacheName.c_str(), "rb");
    if (!in.file || !getAlignment(in, alignment, fileCount, structures)) {
        std::fprintf(stderr, "cannot read the alignment of these arguments from %s\n", cacheName.c_str());
        return 1;
    }
    StageTimes times;
    const std::clock_t processorStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    runAlignmentStages(alignment, job, settings, log, &times);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC;
    std::printf("stages after the engine: %zu chains, %d threads; seconds wall (processor)\n", chains.size(),
                runThreadCount(settings));
    const struct {
        const char* name;
        const StageTime& time;
    } stages[] = {{"bent outputs", times.bentOutputs},     {"rigid refinement", times.rigidRefinement},
                  {"core extension", times.coreExtension}, {"statistics", times.statistics},
                  {"partial positions", times.partialPositions}, {"writing", times.writing}};
    for (const auto& stage : stages) {
        std::printf("  %-18s %9.2f (%9.2f)\n", stage.name, stage.time.wall, stage.time.processor);
    }
    std::printf("  %-18s %9.2f (%9.2f)\n", "total", wall, cpu);
    return 0;
}
