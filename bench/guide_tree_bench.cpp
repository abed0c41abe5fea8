// The guide-tree schedule stage by stage on the first N chains of a list file (one structure file per
// line, as for -L; the first chain of each file's first model): wall time and peak resident memory
// of loading, the pair estimates, the tree, the merges along it, the rigid refinement with the core
// extension, the partial positions and the result files, each stage's peak measured on its own (the
// kernel's peak counter is reset between stages).
// Usage: guide_tree_bench LISTFILE N [threads [partial 0|1 [outdir]]]   (defaults: 1 thread, partial 1)
// Prints one line per stage and a tab-separated summary line: "row", chains, threads, merges,
// positions, core RMSD, tree depth, then stage=seconds/MiB per stage and the total.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "align/alignment_operations.hpp"
#include "align/guide_tree_schedule.hpp"
#include "align/merge.hpp"
#include "align/pair_estimate.hpp"
#include "app/options.hpp"
#include "geom/partial_positions.hpp"
#include "geom/rigid_refinement.hpp"
#include "geom/statistics.hpp"
#include "output/output_set.hpp"
#include "output/structure_files.hpp"
#include "pdb/file_location.hpp"

namespace {

// Peak resident size since the last reset, in MiB (VmHWM), and its reset (Linux 4.0 and later).
double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0.0;
}

void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Processor seconds of the whole process so far, user and system.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Stage {
    const char* name;
    double seconds;
    double peak;
    double processor;
};

class StageClock {
public:
    StageClock() { restart(); }
    void finish(const char* name) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double processor = processorSeconds() - processorStart_;
        stages.push_back(Stage{name, seconds, peakMiB(), processor});
        // Processor over wall time: how many threads were busy on average.
        std::printf("%-22s %9.2f s  peak %8.1f MiB  processor %9.2f s (%.1f busy)\n", name, seconds,
                    stages.back().peak, processor, seconds > 0 ? processor / seconds : 0.0);
        std::fflush(stdout);
        restart();
    }
    std::vector<Stage> stages;

private:
    void restart() {
        resetPeak();
        processorStart_ = processorSeconds();
        start_ = std::chrono::steady_clock::now();
    }
    std::chrono::steady_clock::time_point start_;
    double processorStart_ = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LISTFILE N [threads [partial [outdir]]]\n", argv[0]);
        return 1;
    }
    const int count = static_cast<int>(std::strtol(argv[2], nullptr, 10));
    const int threads = argc > 3 ? std::max(1, static_cast<int>(std::strtol(argv[3], nullptr, 10))) : 1;
    const int partial = argc > 4 ? static_cast<int>(std::strtol(argv[4], nullptr, 10)) : 1;
    const std::string outdir = argc > 5 ? argv[5] : "/tmp";
    std::vector<std::string> files;
    {
        std::ifstream list(argv[1]);
        std::string line;
        while (static_cast<int>(files.size()) < count && std::getline(list, line)) {
            if (!line.empty()) files.push_back(line);
        }
    }
    if (count < 2 || static_cast<int>(files.size()) < count) {
        std::fprintf(stderr, "need %d files in %s, found %zu\n", count, argv[1], files.size());
        return 1;
    }

    StageClock clock;
    std::vector<std::unique_ptr<vorn::PdbChain>> chains;
    for (const std::string& name : files) {
        std::unique_ptr<vorn::PdbFile> file = vorn::pdbLoad(name, 1);
        if (!file || file->modelCount() == 0 || file->models[0]->chainCount() == 0) {
            std::fprintf(stderr, "cannot read a chain from %s\n", name.c_str());
            return 1;
        }
        chains.push_back(std::move(file->models[0]->chains[0]));
    }
    std::vector<std::unique_ptr<vorn::AlignedStructure>> structures;
    std::vector<vorn::MultipleAlignment> working;
    std::vector<vorn::EstimateProfile> profiles;
    for (int i = 0; i < count; ++i) {
        structures.push_back(std::make_unique<vorn::AlignedStructure>(vorn::alignedStructureCreate(*chains[i], i)));
        working.push_back(vorn::alignmentFromStructure(*structures.back()));
        profiles.push_back(vorn::estimateProfileCreate(*structures.back()));
    }
    clock.finish("load");

    std::vector<float> similarity;
    vorn::estimateAllPairs(profiles, similarity, threads, nullptr);
    profiles.clear();
    clock.finish("estimates");

    std::vector<float> linkage = similarity;
    const std::vector<vorn::GuideTreeJoinStep> joins = vorn::averageLinkageJoins(linkage, count);
    linkage = {};
    // The longest chain of merges from a chain to the root: merges that can never run side by side.
    std::vector<int> depth(static_cast<std::size_t>(count) + joins.size(), 0);
    for (std::size_t k = 0; k < joins.size(); ++k) {
        depth[count + k] = 1 + std::max(depth[joins[k].first], depth[joins[k].second]);
    }
    const int treeDepth = depth.back();
    clock.finish("tree");
    std::printf("tree depth %d merges\n", treeDepth);
    std::fflush(stdout);

    // Each merge's span, to show how many merges run at once as the merges near the root are reached.
    struct Span {
        double start;
        double end;
        int members;
    };
    std::vector<Span> spans;
    std::mutex spanLock;
    const auto mergesStart = std::chrono::steady_clock::now();
    const auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - mergesStart).count();
    };
    const vorn::AlignmentMergeFunction timedMerge = [&](const vorn::MultipleAlignment& a,
                                                        const vorn::MultipleAlignment& b, int o, int m) {
        const double start = since();
        vorn::MultipleAlignment result = vorn::alignmentMerge(a, b, o, m);
        const std::lock_guard<std::mutex> guard(spanLock);
        spans.push_back(Span{start, since(), a.memberCount() + b.memberCount()});
        return result;
    };
    vorn::MultipleAlignment alignment =
        vorn::alignGuideTreeWith(std::move(working), std::move(similarity), timedMerge, nullptr, threads);
    clock.finish("merges");
    {
        // Wall time of the merges spent with n merges running, for n = 0 .. threads.
        std::vector<std::pair<double, int>> events;
        for (const Span& span : spans) {
            events.emplace_back(span.start, 1);
            events.emplace_back(span.end, -1);
        }
        std::sort(events.begin(), events.end());
        std::vector<double> at(static_cast<std::size_t>(threads) + 1, 0.0);
        int running = 0;
        double previous = 0.0;
        for (const auto& [time, change] : events) {
            at[static_cast<std::size_t>(std::min(running, threads))] += time - previous;
            previous = time;
            running += change;
        }
        std::printf("merges running at once, seconds:");
        for (int n = 0; n <= threads; ++n) std::printf(" %d:%.1f", n, at[static_cast<std::size_t>(n)]);
        std::printf("\n");
        std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.end - x.start > y.end - y.start; });
        std::printf("longest merges (members, seconds):");
        for (std::size_t i = 0; i < spans.size() && i < 12; ++i) {
            std::printf(" %d/%.1f", spans[i].members, spans[i].end - spans[i].start);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    if (alignment.positionCount == 0) {
        std::fprintf(stderr, "no aligned position\n");
        return 1;
    }

    // As the alignment run does it: refinement and the cutoff loop, then input order.
    const double cutoff = 5.0;
    std::vector<int> identityOrder(count);
    for (int i = 0; i < count; ++i) identityOrder[i] = i;
    const int referenceIndex = alignment.members[0]->inputIndex;
    vorn::rigidRefine(alignment, threads);
    vorn::alignmentRmsd(alignment);
    alignment.pValue = vorn::alignmentPValue(alignment);
    int n = alignment.positionCount;
    vorn::extendCore(alignment, cutoff, threads);
    while (alignment.positionCount != n) {
        vorn::rigidRefine(alignment, threads);
        n = alignment.positionCount;
        vorn::extendCore(alignment, cutoff, threads);
    }
    vorn::alignmentRmsd(alignment);
    vorn::reorderMembers(alignment, identityOrder);
    clock.finish("refinement and core");
    const int core = alignment.positionCount;
    const double coreRmsd = alignment.coreRmsd;

    if (partial == 1) {
        vorn::extendWithPartialPositions(alignment, cutoff, threads, vorn::GapSearch::Pruned,
                                         vorn::GapRefinement::Singles);
    }
    clock.finish("partial positions");

    const std::string prefix = outdir + "/guide_tree_bench";
    vorn::writeSuperimposedPdb(identityOrder, alignment, prefix + ".pdb");
    vorn::writeOutputSet(alignment, vorn::FORMAT_PDB | vorn::FORMAT_TXT | vorn::FORMAT_FASTA | vorn::FORMAT_SPT,
                         vorn::LogTarget{0, nullptr}, referenceIndex, prefix);
    clock.finish("result files");

    double total = 0.0;
    double peak = 0.0;
    std::printf("row\t%d\t%d\t%d\t%d\t%.3f\t%d", count, threads, static_cast<int>(joins.size()), core, coreRmsd,
                treeDepth);
    for (const Stage& stage : clock.stages) {
        total += stage.seconds;
        peak = std::max(peak, stage.peak);
        std::printf("\t%s=%.2f/%.1f", stage.name, stage.seconds, stage.peak);
    }
    std::printf("\ttotal=%.2f/%.1f\n", total, peak);
    return 0;
}
