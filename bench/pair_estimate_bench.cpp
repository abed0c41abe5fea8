// Compares the quick pair estimate with the score of the pairwise merge that the progressive
// alignment makes first, over every pair of the first N chains of a directory (sorted by name; the
// first chain of each file's first model): the rank correlation of the two, the time of each, and
// the rank correlation within each chain's row (the order in which a chain sees its partners).
// Usage: pair_estimate_bench N [directory [threads [matrix.tsv]]]
//   (defaults: /work/shared/data/ldh40, 1 thread); the optional file receives i, j, merge score and
//   estimate per pair. When it already holds every pair, its merge scores are read instead of being
//   computed again (the merges take far longer than the estimates).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "align/alignment_operations.hpp"
#include "align/merge.hpp"
#include "align/pair_estimate.hpp"
#include "pdb/file_location.hpp"

namespace {

// Ranks from 1, ties sharing the mean of their ranks.
std::vector<double> ranks(const std::vector<double>& values) {
    std::vector<int> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
    std::vector<double> result(values.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) ++j;
        const double mean = (static_cast<double>(i) + static_cast<double>(j)) / 2.0 + 1.0;
        for (std::size_t k = i; k <= j; ++k) result[order[k]] = mean;
        i = j + 1;
    }
    return result;
}

double pearson(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
    const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
}

double spearman(const std::vector<double>& x, const std::vector<double>& y) { return pearson(ranks(x), ranks(y)); }

template <typename Work>
double runOnThreads(int threads, int tasks, Work work) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> next{0};
    auto loop = [&] {
        for (int t = next.fetch_add(1); t < tasks; t = next.fetch_add(1)) work(t);
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(loop);
    loop();
    for (std::thread& thread : pool) thread.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s N [directory [threads [matrix.tsv]]]\n", argv[0]);
        return 1;
    }
    const int count = static_cast<int>(std::strtol(argv[1], nullptr, 10));
    const std::string directory = argc > 2 ? argv[2] : "/work/shared/data/ldh40";
    const int threads = argc > 3 ? std::max(1, static_cast<int>(std::strtol(argv[3], nullptr, 10))) : 1;
    const char* matrixFile = argc > 4 ? argv[4] : nullptr;
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.find(".pdb") != std::string::npos) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    if (count < 2 || static_cast<int>(files.size()) < count) {
        std::fprintf(stderr, "need %d files in %s, found %zu\n", count, directory.c_str(), files.size());
        return 1;
    }

    std::vector<std::unique_ptr<vorn::PdbChain>> chains;
    std::vector<std::unique_ptr<vorn::AlignedStructure>> structures;
    std::vector<vorn::MultipleAlignment> singles;
    std::vector<vorn::EstimateProfile> profiles;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<vorn::PdbFile> file = vorn::pdbLoad(files[i], 1);
        if (!file || file->modelCount() == 0 || file->models[0]->chainCount() == 0) {
            std::fprintf(stderr, "cannot read a chain from %s\n", files[i].c_str());
            return 1;
        }
        chains.push_back(std::move(file->models[0]->chains[0]));
        structures.push_back(
            std::make_unique<vorn::AlignedStructure>(vorn::alignedStructureCreate(*chains.back(), i)));
        singles.push_back(vorn::alignmentFromStructure(*structures.back()));
        profiles.push_back(vorn::estimateProfileCreate(*structures.back()));
    }

    // The pairs in the order of the pairwise pass: (i, j) for j < i.
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < i; ++j) pairs.emplace_back(i, j);
    }
    const int pairCount = static_cast<int>(pairs.size());
    std::vector<double> merged(pairCount), estimated(pairCount);

    std::vector<vorn::EstimateWorkspace> workspaces(threads);
    const double estimateSeconds = runOnThreads(threads, threads, [&](int t) {
        for (int p = t; p < pairCount; p += threads) {
            estimated[p] = vorn::pairEstimate(profiles[pairs[p].first], profiles[pairs[p].second], workspaces[t]);
        }
    });
    int known = 0;
    if (matrixFile) {
        if (std::FILE* in = std::fopen(matrixFile, "r")) {
            int i = 0, j = 0;
            double score = 0, estimate = 0;
            while (known < pairCount && std::fscanf(in, "%d %d %lf %lf", &i, &j, &score, &estimate) == 4 &&
                   i == pairs[known].first && j == pairs[known].second) {
                merged[known++] = score;
            }
            std::fclose(in);
        }
    }
    double mergeSeconds = 0.0;
    if (known < pairCount) {
        mergeSeconds = runOnThreads(threads, pairCount, [&](int p) {
            merged[p] = vorn::alignmentMerge(singles[pairs[p].first], singles[pairs[p].second], 0, 0).score;
        });
    }

    // Within each chain's row: how the estimate orders a chain's partners against the merge score.
    double rowSum = 0.0;
    for (int i = 0; i < count; ++i) {
        std::vector<double> x, y;
        for (int p = 0; p < pairCount; ++p) {
            if (pairs[p].first == i || pairs[p].second == i) {
                x.push_back(merged[p]);
                y.push_back(estimated[p]);
            }
        }
        rowSum += spearman(x, y);
    }

    std::printf("chains %d pairs %d threads %d\n", count, pairCount, threads);
    std::printf("estimate: %.3f s wall, %.3f ms per pair on one thread's share\n", estimateSeconds,
                1000.0 * estimateSeconds * threads / pairCount);
    if (known == pairCount) std::printf("pairwise merge: scores read from %s\n", matrixFile);
    else std::printf("pairwise merge: %.3f s wall, %.3f ms per pair on one thread's share\n", mergeSeconds,
                1000.0 * mergeSeconds * threads / pairCount);
    std::printf("rank correlation (Spearman) %.4f, Pearson %.4f, mean rank correlation within rows %.4f\n",
                spearman(merged, estimated), pearson(merged, estimated), rowSum / count);
    if (matrixFile) {
        if (std::FILE* out = std::fopen(matrixFile, "w")) {
            for (int p = 0; p < pairCount; ++p) {
                std::fprintf(out, "%d\t%d\t%.4f\t%.4f\n", pairs[p].first, pairs[p].second, merged[p], estimated[p]);
            }
            std::fclose(out);
        }
    }
    return 0;
}
