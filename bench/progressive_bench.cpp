// Times the whole progressive alignment of the first N chains of a directory of structure files
// (sorted by name; the first chain of each file's first model) and reports the peak memory.
// Usage: progressive_bench N [directory [threads]]   (defaults: /work/shared/data/ldh40, 1 thread)
// One size per process, so that the peak resident size belongs to that size alone.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "align/progressive.hpp"
#include "pdb/file_location.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s N [directory]\n", argv[0]);
        return 1;
    }
    const int count = static_cast<int>(std::strtol(argv[1], nullptr, 10));
    const std::string directory = argc > 2 ? argv[2] : "/work/shared/data/ldh40";
    const int threads = argc > 3 ? static_cast<int>(std::strtol(argv[3], nullptr, 10)) : 1;
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    if (count < 1 || static_cast<int>(files.size()) < count) {
        std::fprintf(stderr, "need %d files in %s, found %zu\n", count, directory.c_str(), files.size());
        return 1;
    }

    std::vector<std::unique_ptr<vorn::PdbChain>> chains;
    std::vector<vorn::PdbChain*> borrowed;
    int residues = 0;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<vorn::PdbFile> file = vorn::pdbLoad(files[i], 1);
        if (!file || file->modelCount() == 0 || file->models[0]->chainCount() == 0) {
            std::fprintf(stderr, "cannot read a chain from %s\n", files[i].c_str());
            return 1;
        }
        chains.push_back(std::move(file->models[0]->chains[0]));
        borrowed.push_back(chains.back().get());
        residues += chains.back()->residueCount();
    }

    std::vector<std::unique_ptr<vorn::AlignedStructure>> structures;
    const auto start = std::chrono::steady_clock::now();
    const vorn::MultipleAlignment alignment = vorn::alignProgressive(borrowed, nullptr, structures, threads);
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("chains %d threads %d residues %d merges %d positions %d blocks %d score %.3f wall %.3f s peak %.1f MiB\n",
                count, threads, residues, (count - 1) * (count - 1), alignment.positionCount, alignment.blockCount(),
                alignment.score, seconds, usage.ru_maxrss / 1024.0);
    return 0;
}
