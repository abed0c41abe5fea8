// Speed of the inner loop of the fragment search: superposeGroups over short windows of two
// C-alpha traces, with and without a score threshold, and the same window pairs in batches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geom/superposition_scoring.hpp"

namespace {

using vorn::AlignmentRow;
using vorn::GroupRow;

// A chain-like trace: steps of 3.8 A in directions from a fixed linear congruential sequence,
// bent like a protein backbone so windows range from good to poor matches.
AlignmentRow trace(int n, unsigned seed) {
    AlignmentRow row;
    row.weight = 1.0;
    vorn::Vec3 p{0, 0, 0};
    vorn::Vec3 heading{1, 0, 0};
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double turn = 0.9 + (seed >> 8) * (0.6 / 16777216.0);
        seed = seed * 1664525u + 1013904223u;
        const double twist = (seed >> 8) * (6.283185307179586 / 16777216.0);
        // Turn the heading by `turn` about an axis perpendicular to it, rotated by `twist`.
        const vorn::Vec3 helper = std::fabs(heading.x) < 0.9 ? vorn::Vec3{1, 0, 0} : vorn::Vec3{0, 1, 0};
        vorn::Vec3 u = vorn::cross(heading, helper);
        u = (1 / vorn::length(u)) * u;
        const vorn::Vec3 w = vorn::cross(heading, u);
        const vorn::Vec3 side = std::cos(twist) * u + std::sin(twist) * w;
        heading = std::cos(turn) * heading + std::sin(turn) * side;
        p = p + 3.8 * heading;
        vorn::AlignedResidue cell;
        cell.ca = p;
        cell.present = 1;
        cell.residueIndex = i;
        row.cells.push_back(cell);
    }
    return row;
}

constexpr int TRACE_LENGTH = 300;

// Every window pair (i, j) of length L, cycling through the traces as the fragment search does.
void superposeWindows(benchmark::State& state, double threshold) {
    const int L = static_cast<int>(state.range(0));
    const AlignmentRow first = trace(TRACE_LENGTH, 1u);
    const AlignmentRow second = trace(TRACE_LENGTH, 2u);
    const GroupRow g1 = vorn::groupRowOf(first);
    const GroupRow g2 = vorn::groupRowOf(second);
    vorn::Transform T;
    int i = 0, j = 0;
    long accepted = 0;
    for (auto _ : state) {
        const double rmsd = vorn::superposeGroups(i, j, 1, 1, &g1, &g2, L, T, threshold);
        benchmark::DoNotOptimize(rmsd);
        benchmark::DoNotOptimize(T);
        if (++j + L > TRACE_LENGTH) {
            j = 0;
            if (++i + L > TRACE_LENGTH) i = 0;
        }
        accepted += threshold <= 0 || vorn::rmsdTableScore(rmsd, L) >= threshold;
    }
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["fit"] = benchmark::Counter(static_cast<double>(accepted) / static_cast<double>(state.iterations()));
}

// Without a threshold: the full Jacobi fit every time.
void BM_SuperposeFullFit(benchmark::State& state) { superposeWindows(state, 0.0); }

// With a threshold at the score of an RMSD of 1 A: most window pairs are rejected by the
// closed-form estimate; "fit" is the share that goes on to the full fit.
void BM_SuperposeThreshold(benchmark::State& state) {
    const int L = static_cast<int>(state.range(0));
    superposeWindows(state, vorn::rmsdTableScore(1.0, L));
}

// The fragment search's way to the same results: every window of the first trace formed once, then
// superposed against a batch of 32 windows of the second at a time (the lanes of superposeWindowBatch),
// at the threshold of BM_SuperposeThreshold; calls/s counts window pairs, comparable with it.
void BM_SuperposeWindowBatch(benchmark::State& state) {
    const int L = static_cast<int>(state.range(0));
    const double threshold = vorn::rmsdTableScore(1.0, L);
    const AlignmentRow first = trace(TRACE_LENGTH, 1u);
    const AlignmentRow second = trace(TRACE_LENGTH, 2u);
    const GroupRow g1 = vorn::groupRowOf(first);
    const GroupRow g2 = vorn::groupRowOf(second);
    const int windows = TRACE_LENGTH - L + 1;
    std::vector<vorn::GroupWindow> fixed(windows), moving(windows);
    for (int i = 0; i < windows; ++i) {
        vorn::groupWindowOf(&g1, 1, i, L, fixed[i]);
        vorn::groupWindowOf(&g2, 1, i, L, moving[i]);
    }
    constexpr int BATCH = 32;
    const vorn::GroupWindow* batch[BATCH];
    vorn::Transform T[BATCH];
    double results[BATCH];
    int i = 0, j = 0;
    long pairs = 0;
    for (auto _ : state) {
        int n = 0;
        for (; n < BATCH && j + n < windows; ++n) batch[n] = &moving[j + n];
        vorn::superposeWindowBatch(fixed[i], batch, n, T, threshold, results);
        benchmark::DoNotOptimize(results);
        benchmark::DoNotOptimize(T);
        pairs += n;
        j += n;
        if (j >= windows) {
            j = 0;
            if (++i >= windows) i = 0;
        }
    }
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SuperposeFullFit)->DenseRange(5, 9);
BENCHMARK(BM_SuperposeThreshold)->DenseRange(5, 9);
BENCHMARK(BM_SuperposeWindowBatch)->DenseRange(5, 9);
