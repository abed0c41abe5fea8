// Parses one PDB file again and again from memory and reports the reading speed in MB/s.
// Usage: pdb_reader_bench [file] [repetitions]   (default: /work/shared/data/entries/4JSV.pdb, 50)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdb/pdb_reader.hpp"

// Reads the whole file into memory once and times each parse of that copy separately, which keeps
// disk speed out of the figures. The sorted times then give a median and a fastest run, each
// turned into a rate.
int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "/work/shared/data/entries/4JSV.pdb";
    const int repetitions = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 50;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    // Text that is not a number becomes 0 in strtol and stops here, so there is at least one time
    // to index below.
    if (!in || repetitions < 1) {
        std::fprintf(stderr, "usage: %s [file] [repetitions]\n", argv[0]);
        return 1;
    }
    std::string bytes;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) bytes.append(buffer, got);
    std::fclose(in);

    std::vector<double> seconds;
    long long atoms = 0;
    for (int k = 0; k < repetitions; ++k) {
        std::FILE* memory = fmemopen(bytes.data(), bytes.size(), "rb");
        // Opening the memory stream and counting atoms stay outside the timed span.
        const auto start = std::chrono::steady_clock::now();
        const auto file = vorn::pdbParse("bench", vorn::inputOpenFile(memory, 0), 1);
        const auto stop = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
        // Reset each round, so the printed count is one parse's atoms, not the sum over
        // repetitions.
        atoms = 0;
        for (const auto& model : file->models) {
            for (const auto& chain : model->chains) atoms += chain->atomCount();
        }
    }
    // For 50 runs the median printed is element 25, the 26th fastest, with no averaging of the
    // middle two.
    std::sort(seconds.begin(), seconds.end());
    const double megabytes = static_cast<double>(bytes.size()) / 1e6;
    std::printf("%s: %.2f MB, %lld atoms, %d parses: median %.2f ms (%.1f MB/s), fastest %.2f ms (%.1f MB/s)\n",
                path.c_str(), megabytes, atoms, repetitions, seconds[seconds.size() / 2] * 1e3,
                megabytes / seconds[seconds.size() / 2], seconds.front() * 1e3, megabytes / seconds.front());
    return 0;
}
