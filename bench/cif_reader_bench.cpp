// Parses one mmCIF file again and again from memory and reports the reading speed in MB/s; given a
// PDB file of the same entry as well, reports the PDB reader's speed on it for comparison.
// Usage: cif_reader_bench [file.cif] [file.pdb] [repetitions]   (default: tests/data/cif/1hpv.cif and
// tests/data/1hpv.pdb, 50)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdb/cif_reader.hpp"
#include "pdb/pdb_reader.hpp"

namespace {

// The bytes are appended, so the caller passes an empty string. An empty file still counts as
// read; false means that it could not be opened.
bool readBytes(const std::string& path, std::string& bytes) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) bytes.append(buffer, got);
    std::fclose(in);
    return true;
}

// Needs at least one repetition, since the median is taken from the list of times; main checks
// this before calling.
void measure(const char* label, const std::string& path, std::string& bytes, int repetitions, bool cif) {
    std::vector<double> seconds;
    long long atoms = 0;
    int models = 0;
    for (int k = 0; k < repetitions; ++k) {
        // Parsing uses up the stream, so each repetition opens a new one over the same bytes. This
        // happens before the clock starts, whereas wrapping it with inputOpenFile falls inside the
        // measured time.
        std::FILE* memory = fmemopen(bytes.data(), bytes.size(), "rb");
        const auto start = std::chrono::steady_clock::now();
        const auto file = cif ? vorn::cifParse("bench", vorn::inputOpenFile(memory, 0), 1)
                              : vorn::pdbParse("bench", vorn::inputOpenFile(memory, 0), 1);
        const auto stop = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
        // Starting again from zero makes the printed number the atoms of one parse rather than the
        // sum over all repetitions.
        atoms = 0;
        models = file->modelCount();
        for (const auto& model : file->models) {
            for (const auto& chain : model->chains) atoms += chain->atomCount();
        }
    }
    std::sort(seconds.begin(), seconds.end());
    const double megabytes = static_cast<double>(bytes.size()) / 1e6;
    // For an even number of times this is the upper of the two middle ones: with 50 repetitions,
    // index 25 of the sorted list. A few slow outliers hardly move it.
    const double median = seconds[seconds.size() / 2];
    // Two megabytes (of a million bytes) parsed in a median of 0.010 s print as 10.00 ms and 200.0
    // MB/s.
    std::printf("%s %s: %.2f MB, %d models, %lld atoms, %d parses: median %.2f ms (%.1f MB/s, %.0f atoms/ms)\n",
                label, path.c_str(), megabytes, models, atoms, repetitions, median * 1e3, megabytes / median,
                static_cast<double>(atoms) / (median * 1e3));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string data = VORN_BENCH_DATA;
    const std::string cifPath = argc > 1 ? argv[1] : data + "/cif/1hpv.cif";
    // When a CIF file is named without a PDB file, the path stays empty and the PDB measurement is
    // skipped; the default PDB file is used only when no file is named at all.
    const std::string pdbPath = argc > 2 ? argv[2] : (argc > 1 ? "" : data + "/1hpv.pdb");
    const int repetitions = argc > 3 ? static_cast<int>(std::strtol(argv[3], nullptr, 10)) : 50;
    std::string cifBytes;
    std::string pdbBytes;
    if (!readBytes(cifPath, cifBytes) || (!pdbPath.empty() && !readBytes(pdbPath, pdbBytes)) || repetitions < 1) {
        std::fprintf(stderr, "usage: %s [file.cif] [file.pdb] [repetitions]\n", argv[0]);
        return 1;
    }
    measure("mmCIF", cifPath, cifBytes, repetitions, true);
    if (!pdbPath.empty()) measure("PDB  ", pdbPath, pdbBytes, repetitions, false);
    return 0;
}
