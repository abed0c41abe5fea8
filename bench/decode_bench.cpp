// Decoding speed of the input stream: the same large PDB text read plain, from gzip and from
// compress files, through inputRead and through the line reader; gzip also through zlib when the
// benchmark was built with it, with the ratio of the two printed at the end.
// Usage: decode_bench [--text_mb=N] [--data=DIR] [Google Benchmark flags]
//   DIR holds the plain PDB files that are concatenated into the text (default: the project's
//   tests/data); N is the size of the text in MB (default 50). gzip and compress must be installed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdb/input_stream.hpp"

#ifdef VORN_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

// makeInputs fills this before any benchmark runs, and the benchmarks then only read it. The size
// is that of the decoded text, the figure which the byte-reading benchmarks check their totals
// against.
struct Inputs {
    std::string directory;  // temporary, removed at exit
    std::string plain, gzip, compress;
    std::size_t size = 0;
};
Inputs inputs;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readWhole(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
    return bytes;
}

// Concatenates the plain .pdb files of `source` (sorted by name) until `size` bytes are reached.
bool makeInputs(const std::string& source, std::size_t size) {
    std::vector<std::string> files;
    std::error_code error;
    // If the directory cannot be opened, the iterator given an error code starts at its end
    // instead of throwing; the list then stays empty and the message about missing .pdb files
    // follows.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source, error)) {
        // bad/ holds hand-made defective files, not real structure text.
        if (entry.is_regular_file() && entry.path().extension() == ".pdb" &&
            entry.path().parent_path().filename() != "bad") {
            files.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified, so sorting makes the text the same from run to run for the
    // same files.
    std::sort(files.begin(), files.end());
    std::string text;
    // The list is repeated until the text is large enough: files of 3 MB in total need a
    // seventeenth round to reach 50 MB. Files are added whole, so the text may end somewhat above
    // the requested size.
    while (!files.empty() && text.size() < size) {
        for (const std::string& file : files) {
            if (text.size() >= size) break;
            text += readWhole(file);
        }
    }
    if (text.empty()) {
        std::fprintf(stderr, "no .pdb files in %s\n", source.c_str());
        return false;
    }
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/decode_bench.XXXXXX";
    if (!mkdtemp(pattern)) return false;
    inputs.directory = pattern;
    inputs.plain = inputs.directory + "/text.pdb";
    inputs.gzip = inputs.plain + ".gz";
    inputs.compress = inputs.plain + ".Z";
    inputs.size = text.size();
    std::FILE* out = std::fopen(inputs.plain.c_str(), "wb");
    if (!out) return false;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    // Input by redirection keeps the file name from gzip, so none is stored in the header. The raw
    // inflate benchmark relies on this when it skips a fixed 10 bytes.
    const std::string gzip = "gzip -6 -c < '" + inputs.plain + "' > '" + inputs.gzip + "'";
    const std::string compress = "compress -c -b 16 < '" + inputs.plain + "' > '" + inputs.compress + "'";
    if (std::system(gzip.c_str()) != 0 || std::system(compress.c_str()) != 0) {
        std::fprintf(stderr, "gzip or compress failed\n");
        return false;
    }
    std::fprintf(stderr, "text %.1f MB, gzip -6 %.1f MB, compress -b 16 %.1f MB\n", inputs.size / 1e6,
                 std::filesystem::file_size(inputs.gzip) / 1e6, std::filesystem::file_size(inputs.compress) / 1e6);
    return true;
}

// Opening the stream is inside the timed loop, so each iteration pays for a complete read from
// open to end. Items of one byte make the return value of inputRead a byte count.
void readItems(benchmark::State& state, const std::string& path) {
    std::vector<char> chunk(65536);
    for (auto _ : state) {
        std::unique_ptr<vorn::InputStream> stream = vorn::inputOpen(path);
        std::size_t total = 0;
        int got = 0;
        while (stream && (got = vorn::inputRead(chunk.data(), 1, chunk.size(), *stream)) > 0) {
            total += static_cast<std::size_t>(got);
        }
        // A stream that did not open leaves the total at 0 and ends up here as well, so a failed
        // or short decode is reported as an error instead of as a very fast run.
        if (total != inputs.size) state.SkipWithError("wrong decoded size");
        benchmark::DoNotOptimize(total);
    }
    // Throughput is based on decoded bytes for plain and compressed files alike, which makes their
    // rates directly comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(inputs.size));
}

void readLines(benchmark::State& state, const std::string& path) {
    // One string serves all lines and iterations, so its buffer can be reused rather than
    // allocated for each line.
    std::string line;
    for (auto _ : state) {
        std::unique_ptr<vorn::InputStream> stream = vorn::inputOpen(path);
        std::size_t lines = 0;
        while (stream && vorn::inputReadLine(line, *stream) > 0) ++lines;
        // Marks the count as used, so that the compiler cannot drop it as a dead result.
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(inputs.size));
}

void BM_PlainRead(benchmark::State& state) { readItems(state, inputs.plain); }
void BM_GzipRead(benchmark::State& state) { readItems(state, inputs.gzip); }
void BM_CompressRead(benchmark::State& state) { readItems(state, inputs.compress); }
void BM_PlainLines(benchmark::State& state) { readLines(state, inputs.plain); }
void BM_GzipLines(benchmark::State& state) { readLines(state, inputs.gzip); }
void BM_CompressLines(benchmark::State& state) { readLines(state, inputs.compress); }

#ifdef VORN_BENCH_ZLIB
void BM_GzipReadZlib(benchmark::State& state) {
    std::vector<char> chunk(65536);
    for (auto _ : state) {
        gzFile file = gzopen(inputs.gzip.c_str(), "rb");
        // zlib accepts a new buffer size only before the first read from the file.
        gzbuffer(file, 131072);
        std::size_t total = 0;
        int got = 0;
        while ((got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
            total += static_cast<std::size_t>(got);
        }
        gzclose(file);
        if (total != inputs.size) state.SkipWithError("wrong decoded size");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(inputs.size));
}

// zlib's raw inflate over the DEFLATE data held in memory: no file reads and no CRC-32.
void BM_GzipInflateZlibRaw(benchmark::State& state) {
    // Loaded before the timed loop, so disk access does not count.
    const std::string member = readWhole(inputs.gzip);
    const std::size_t headerSize = 10;  // written from a pipe: no name, no other optional field
    std::vector<unsigned char> out(65536);
    for (auto _ : state) {
        z_stream z{};
        // Negative window bits tell zlib to expect bare DEFLATE data with a 32 KB window, without
        // header or checksum. That is why the input must start exactly behind the gzip header.
        inflateInit2(&z, -15);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data() + headerSize));
        // The gzip trailer is still included in this length; inflate stops at the end of the
        // DEFLATE data and leaves it unread.
        z.avail_in = static_cast<uInt>(member.size() - headerSize);
        std::size_t total = 0;
        int status = Z_OK;
        // The output buffer is reused for each piece. The loop ends at Z_STREAM_END or on an
        // error, and an error that cuts the output short shows up in the size check below.
        while (status == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            // inflate lowers avail_out by what it wrote: if 64536 of the 65536 bytes are still
            // free, 1000 were produced.
            total += out.size() - z.avail_out;
        }
        inflateEnd(&z);
        if (total != inputs.size) state.SkipWithError("wrong decoded size");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(inputs.size));
}
#endif

// The console report, keeping each benchmark's throughput for the closing comparison.
// With repetitions, the median stands for the benchmark.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Of the aggregates only the median passes, so mean and deviation never reach the map.
            // Single runs are stored as well, but the aggregates are reported after them under the
            // same function name, so the median replaces their value.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const auto rate = run.counters.find("bytes_per_second");
            // The counter exists for benchmarks that called SetBytesProcessed; a run without it
            // adds no rate.
            if (rate != run.counters.end()) rates[run.run_name.function_name] = rate->second.value;
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 50;
    std::string source = VORN_BENCH_DATA;
    std::vector<char*> rest;
    // Starts at 0 so that the program name stays first in the remaining arguments, where the
    // library expects it. The two options of this program are taken out here because the library
    // does not know them.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--text_mb=", 10) == 0) {
            megabytes = std::strtoul(argv[i] + 10, nullptr, 10);
        } else if (std::strncmp(argv[i], "--data=", 7) == 0) {
            source = argv[i] + 7;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    // Initialize takes the flags it recognises out of the list and lowers the count accordingly.
    benchmark::Initialize(&restCount, rest.data());
    // The files must exist before the benchmarks run, since these take paths and size from the
    // shared inputs. A megabyte is a million bytes here, as in the printed rates.
    if (!makeInputs(source, megabytes * 1000000)) return 1;

    benchmark::RegisterBenchmark("PlainRead", BM_PlainRead)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GzipRead", BM_GzipRead)->Unit(benchmark::kMillisecond);
#ifdef VORN_BENCH_ZLIB
    benchmark::RegisterBenchmark("GzipReadZlib", BM_GzipReadZlib)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GzipInflateZlibRaw", BM_GzipInflateZlibRaw)->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark("CompressRead", BM_CompressRead)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PlainLines", BM_PlainLines)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GzipLines", BM_GzipLines)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CompressLines", BM_CompressLines)->Unit(benchmark::kMillisecond);

    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.rates.find("GzipRead");
    for (const char* name : {"GzipReadZlib", "GzipInflateZlibRaw"}) {
        const auto zlib = reporter.rates.find(name);
        // A comparison needs both rates: without zlib in the build, or with a filter that leaves
        // out one of the benchmarks, its line is not printed. The check for a positive rate also
        // protects the division.
        if (ours == reporter.rates.end() || zlib == reporter.rates.end() || zlib->second <= 0) continue;
        // A ratio above 1 means this decoder is the faster one: 300 MB/s against 200 MB/s prints
        // 1.50.
        std::printf("gzip decoding: this decoder %.1f MB/s, %s %.1f MB/s, ratio %.2f\n", ours->second / 1e6, name,
                    zlib->second / 1e6, ours->second / zlib->second);
    }
    std::error_code error;
    // With the error code, a failed removal does not throw and the exit status stays 0.
    std::filesystem::remove_all(inputs.directory, error);
    return 0;
}
