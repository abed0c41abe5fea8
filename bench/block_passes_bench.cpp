// Times the three block passes between two single-member alignments of real chains, in milliseconds
// per pair, with the time spent enumerating fragment pairs and the time spent chaining them.
// Usage: block_passes_bench FILE_A FILE_B [repetitions [threads]]   (the first chain of each file's first
// model; with threads > 1 the merge's thread has that many minus one idle threads to help it)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "align/alignment_operations.hpp"
#include "align/fragment_pairs.hpp"
#include "align/helper_pool.hpp"
#include "pdb/file_location.hpp"

namespace {

// The chain is moved out of its model, which leaves a null pointer there; the rest of the file is
// released on return while the chain lives on with the caller. A file that fails to load, has no
// model or whose first model has no chain gives null.
std::unique_ptr<vorn::PdbChain> firstChain(const std::string& path) {
    std::unique_ptr<vorn::PdbFile> file = vorn::pdbLoad(path, 1);
    if (!file || file->modelCount() == 0 || file->models[0]->chainCount() == 0) return nullptr;
    return std::move(file->models[0]->chains[0]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE_A FILE_B [repetitions]\n", argv[0]);
        return 1;
    }
    // strtol gives 0 for text that is not a number, and max raises that and negative values to
    // one, so the loop below runs at least once and best gets a real time.
    const int repetitions = argc > 3 ? std::max(1, static_cast<int>(std::strtol(argv[3], nullptr, 10))) : 5;
    const int threads = argc > 4 ? std::max(1, static_cast<int>(std::strtol(argv[4], nullptr, 10))) : 1;
    std::unique_ptr<vorn::PdbChain> chainA = firstChain(argv[1]), chainB = firstChain(argv[2]);
    if (!chainA || !chainB) {
        // When both chains are missing, the first file is the one named.
        std::fprintf(stderr, "cannot read a chain from %s\n", chainA ? argv[2] : argv[1]);
        return 1;
    }
    vorn::AlignedStructure structureA = vorn::alignedStructureCreate(*chainA, 0);
    vorn::AlignedStructure structureB = vorn::alignedStructureCreate(*chainB, 1);
    vorn::MultipleAlignment a = vorn::alignmentFromStructure(structureA);
    vorn::MultipleAlignment b = vorn::alignmentFromStructure(structureB);
    // The order tables and centroids are built once, ahead of the clock, so their cost is not part
    // of the reported times.
    for (vorn::MultipleAlignment* alignment : {&a, &b}) {
        vorn::alignmentBuildOrderTable(*alignment);
        vorn::alignmentBuildCentroids(*alignment);
    }

    double best = 1e300;
    vorn::BlockPassStatistics kept;
    size_t blockCount = 0;
    int covered = 0;
    for (int run = 0; run < repetitions; ++run) {
        // A fresh object for each run keeps the counts and times of one run from adding up with
        // those of another.
        vorn::BlockPassStatistics statistics;
        const auto start = std::chrono::steady_clock::now();
        std::vector<vorn::FragmentPair> blocks;
        // The lambda fills blocks by reference, and blocks is read right after the call, so the
        // work has to be complete when runWithHelpers returns. The measured span includes whatever
        // that call spends on its helpers.
        vorn::runWithHelpers(threads, [&] { blocks = vorn::runBlockPasses(a, b, &statistics); });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The statistics are kept together with the best time, so the enumeration and chaining
        // shares printed below belong to the same run as the total.
        if (seconds < best) {
            best = seconds;
            kept = statistics;
        }
        // Block count and coverage come from the last run, not the fastest. Coverage sums the
        // block lengths, so blocks of 12, 8 and 20 give 40.
        blockCount = blocks.size();
        covered = 0;
        for (const vorn::FragmentPair& block : blocks) covered += block.length;
    }
    std::printf("residues %d x %d, blocks %zu covering %d positions\n", structureA.residueCount,
                structureB.residueCount, blockCount, covered);
    std::printf("block passes: %.2f ms per pair (best of %d, %d threads): enumeration %.2f ms, chaining %.2f ms\n",
                1000 * best, repetitions, threads, 1000 * kept.enumerationSeconds, 1000 * kept.chainingSeconds);
    std::printf("gap searches %d, superpositions %lld, fragment pairs chained %lld (%lld searched in full)\n",
                kept.gapSearches, kept.superpositions, kept.fragmentPairs, kept.fullSearches);
    return 0;
}
