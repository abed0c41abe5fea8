// The quick pair estimate: shape match, seeded superposition, distance match, score.
#include "align/pair_estimate.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "geom/superposition.hpp"

namespace vorn {

namespace {

// Opening a gap costs this much of a match's best value (1); extending it costs nothing, so that
// insertions of any length cost the same and only their number counts.
constexpr float GAP_OPEN = -0.6f;
// Distance at which a matched pair counts half, in Angstrom.
constexpr double DISTANCE_SCALE = 3.0;
// Pairs closer than this after a superposition are fitted again.
constexpr double CLOSE_PAIR_DISTANCE = 4.0;
// Neighbours on either side in the match whose distances a pair should keep, and the difference of
// distances at which a neighbour counts half, in Angstrom.
constexpr int NEIGHBOUR_SPAN = 4;
constexpr double NEIGHBOUR_TOLERANCE = 0.5;
// Tolerances of the three shape values, in Angstrom.
constexpr float SHAPE_TOLERANCE[3] = {0.5f, 1.0f, 1.5f};
// Seeds of the superposition: stretches of this many matched pairs at evenly spaced places.
constexpr int SEED_LENGTH = 12;
constexpr int SEED_COUNT = 8;
// Traceback directions of the dynamic programme.
constexpr std::uint8_t FROM_DIAGONAL = 0;
constexpr std::uint8_t FROM_ABOVE = 1;
constexpr std::uint8_t FROM_LEFT = 2;

// The transform that moves `second` onto `first` by least squares; the identity for fewer than
// three points or a failed fit.
Transform fitPoints(const std::vector<Vec3>& first, const std::vector<Vec3>& second) {
    const int n = static_cast<int>(first.size());
    if (n < 3) return identityTransform;
    Vec3 c1;
    Vec3 c2;
    for (int k = 0; k < n; ++k) {
        c1 = c1 + first[k];
        c2 = c2 + second[k];
    }
    c1 = (1.0 / n) * c1;
    c2 = (1.0 / n) * c2;
    Transform R;
    double E = 0.0;
    for (int k = 0; k < n; ++k) {
        const Vec3 d1 = first[k] - c1;
        const Vec3 d2 = second[k] - c2;
        E += dot(d1, d1) + dot(d2, d2);
        const double x[3] = {d1.x, d1.y, d1.z};
        const double y[3] = {d2.x, d2.y, d2.z};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) R.m[i][j] += x[i] * y[j];
        }
    }
    Transform U;
    if (kabschFitFromCorrelation(R, n, E / 2.0, U) >= FIT_FAILED) return identityTransform;
    return fittedMove(U, c1, c2);
}

inline double pairValue(double squaredDistance) {
    return 1.0 / (1.0 + squaredDistance / (DISTANCE_SCALE * DISTANCE_SCALE));
}

// Global match of A's and B's C-alphas with free end gaps and a fixed cost per gap, maximising the
// sum of score(i, j) over the matched pairs; the pairs go to workspace.pairs in order along both.
// Equal totals prefer a match over a gap in A's direction over one in B's.
template <typename Score>
void matchResidues(int n, int m, EstimateWorkspace& workspace, Score score) {
    const std::size_t width = static_cast<std::size_t>(m) + 1;
    workspace.rows.assign(2 * width, 0.0f);
    workspace.directions.assign((static_cast<std::size_t>(n) + 1) * width, FROM_ABOVE);
    std::uint8_t* dirs = workspace.directions.data();
    for (std::size_t j = 0; j <= static_cast<std::size_t>(m); ++j) dirs[j] = FROM_LEFT;
    float* previous = workspace.rows.data();
    float* current = previous + width;
    for (int i = 1; i <= n; ++i) {
        std::uint8_t* dirRow = dirs + static_cast<std::size_t>(i) * width;
        const std::uint8_t* dirAbove = dirRow - width;
        current[0] = 0.0f;
        dirRow[0] = FROM_ABOVE;
        // The cell to the left stays in registers: reading it back from the rows would put a store
        // and a load on the chain that runs along the row.
        float leftValue = 0.0f;
        bool leftDiagonal = false;
        for (int j = 1; j <= m; ++j) {
            const float diagonal = previous[j - 1] + score(i - 1, j - 1);
            const float above = previous[j] + (dirAbove[j] == FROM_DIAGONAL ? GAP_OPEN : 0.0f);
            const float left = leftValue + (leftDiagonal ? GAP_OPEN : 0.0f);
            float best = diagonal;
            std::uint8_t from = FROM_DIAGONAL;
            if (above > best) {
                best = above;
                from = FROM_ABOVE;
            }
            if (left > best) {
                best = left;
                from = FROM_LEFT;
            }
            current[j] = best;
            dirRow[j] = from;
            leftValue = best;
            leftDiagonal = from == FROM_DIAGONAL;
        }
        std::swap(previous, current);
    }
    workspace.pairs.clear();
    int i = n;
    int j = m;
    while (i > 0 && j > 0) {
        const std::uint8_t from = dirs[static_cast<std::size_t>(i) * width + j];
        if (from == FROM_DIAGONAL) {
            workspace.pairs.push_back(i - 1);
            workspace.pairs.push_back(j - 1);
            --i;
            --j;
        } else if (from == FROM_ABOVE) {
            --i;
        } else {
            --j;
        }
    }
    // Traced from the end: reverse the (i, j) pairs, keeping each pair's order.
    const std::size_t count = workspace.pairs.size() / 2;
    for (std::size_t k = 0; k < count / 2; ++k) {
        std::swap(workspace.pairs[2 * k], workspace.pairs[2 * (count - 1 - k)]);
        std::swap(workspace.pairs[2 * k + 1], workspace.pairs[2 * (count - 1 - k) + 1]);
    }
}

void moveTrace(const EstimateProfile& b, const Transform& t, EstimateWorkspace& workspace) {
    workspace.moved.resize(b.trace.size());
    for (std::size_t j = 0; j < b.trace.size(); ++j) workspace.moved[j] = transformApply(t, b.trace[j]);
}

// The sum of pairValue over the matched pairs under transform t.
double scorePairs(const EstimateProfile& a, const EstimateProfile& b, const std::vector<int>& pairs, const Transform& t) {
    double total = 0.0;
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const Vec3 d = a.trace[pairs[k]] - transformApply(t, b.trace[pairs[k + 1]]);
        total += pairValue(dot(d, d));
    }
    return total;
}

// A fit on the matched pairs pairs[2 * first .. 2 * last) of A and B.
Transform fitStretch(const EstimateProfile& a, const EstimateProfile& b, const std::vector<int>& pairs, int first,
                     int last, EstimateWorkspace& workspace) {
    workspace.first.clear();
    workspace.second.clear();
    for (int k = first; k < last; ++k) {
        workspace.first.push_back(a.trace[pairs[2 * k]]);
        workspace.second.push_back(b.trace[pairs[2 * k + 1]]);
    }
    return fitPoints(workspace.first, workspace.second);
}

// Fits again on the matched pairs that lie within CLOSE_PAIR_DISTANCE under t; t when fewer than
// three do.
Transform fitClosePairs(const EstimateProfile& a, const EstimateProfile& b, const std::vector<int>& pairs,
                        const Transform& t, EstimateWorkspace& workspace) {
    workspace.first.clear();
    workspace.second.clear();
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const Vec3 pa = a.trace[pairs[k]];
        const Vec3 pb = b.trace[pairs[k + 1]];
        const Vec3 d = pa - transformApply(t, pb);
        if (dot(d, d) < CLOSE_PAIR_DISTANCE * CLOSE_PAIR_DISTANCE) {
            workspace.first.push_back(pa);
            workspace.second.push_back(pb);
        }
    }
    if (workspace.first.size() < 3) return t;
    return fitPoints(workspace.first, workspace.second);
}

// For each matched pair, the mean over the NEIGHBOUR_SPAN matched pairs on either side of how well
// the distance between the two A residues equals that between the two B residues (1 when equal,
// 1/2 at NEIGHBOUR_TOLERANCE apart); near the ends of the match the missing neighbours count 0.
double localAgreement(const EstimateProfile& a, const EstimateProfile& b, const std::vector<int>& pairs) {
    const int count = static_cast<int>(pairs.size() / 2);
    double total = 0.0;
    for (int p = 0; p < count; ++p) {
        double sum = 0.0;
        for (int q = std::max(0, p - NEIGHBOUR_SPAN); q <= std::min(count - 1, p + NEIGHBOUR_SPAN); ++q) {
            if (q == p) continue;
            const double da = distance(a.trace[pairs[2 * p]], a.trace[pairs[2 * q]]);
            const double db = distance(b.trace[pairs[2 * p + 1]], b.trace[pairs[2 * q + 1]]);
            const double x = (da - db) / NEIGHBOUR_TOLERANCE;
            sum += 1.0 / (1.0 + x * x);
        }
        total += sum / (2 * NEIGHBOUR_SPAN);
    }
    return total;
}

}  // namespace

EstimateProfile estimateProfileCreate(const AlignedStructure& structure) {
    EstimateProfile profile;
    for (const AlignedResidue& residue : structure.residues) {
        if (residue.present) profile.trace.push_back(residue.ca);
    }
    const int n = static_cast<int>(profile.trace.size());
    profile.shape.resize(3 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int k = 1; k <= 3; ++k) {
            // Near the ends the span is cut to the C-alphas there are.
            const int from = std::max(i - k, 0);
            const int to = std::min(i + k, n - 1);
            profile.shape[3 * static_cast<std::size_t>(i) + (k - 1)] =
                static_cast<float>(distance(profile.trace[from], profile.trace[to]));
        }
    }
    return profile;
}

double pairEstimate(const EstimateProfile& a, const EstimateProfile& b, EstimateWorkspace& workspace) {
    const int n = static_cast<int>(a.trace.size());
    const int m = static_cast<int>(b.trace.size());
    if (n < ESTIMATE_MIN_RESIDUES || m < ESTIMATE_MIN_RESIDUES) return 0.0;

    // 1. Residues matched by local shape alone, which needs no superposition.
    const float* shapeA = a.shape.data();
    const float* shapeB = b.shape.data();
    matchResidues(n, m, workspace, [shapeA, shapeB](int i, int j) {
        const float* u = shapeA + 3 * i;
        const float* v = shapeB + 3 * j;
        const float d0 = (u[0] - v[0]) / SHAPE_TOLERANCE[0];
        const float d1 = (u[1] - v[1]) / SHAPE_TOLERANCE[1];
        const float d2 = (u[2] - v[2]) / SHAPE_TOLERANCE[2];
        return 1.0f / (1.0f + d0 * d0 + d1 * d1 + d2 * d2);
    });

    // 2. The superposition: the best of fits on evenly spaced stretches of the shape match and on the
    // whole of it, then fitted again on the pairs it brings close.
    const std::vector<int> shapePairs = workspace.pairs;
    const int matched = static_cast<int>(shapePairs.size() / 2);
    if (matched < 3) return 0.0;
    Transform best = fitStretch(a, b, shapePairs, 0, matched, workspace);
    double bestScore = scorePairs(a, b, shapePairs, best);
    const int stretch = std::min(SEED_LENGTH, matched);
    for (int s = 0; s < SEED_COUNT; ++s) {
        const int first = (matched - stretch) * s / (SEED_COUNT - 1);
        const Transform t = fitStretch(a, b, shapePairs, first, first + stretch, workspace);
        const double value = scorePairs(a, b, shapePairs, t);
        if (value > bestScore) {
            bestScore = value;
            best = t;
        }
    }
    best = fitClosePairs(a, b, shapePairs, best, workspace);
    best = fitClosePairs(a, b, shapePairs, best, workspace);

    // 3. Residues matched by distance under that superposition, twice, fitting again in between.
    for (int round = 0; round < 2; ++round) {
        moveTrace(b, best, workspace);
        const Vec3* pa = a.trace.data();
        const Vec3* pb = workspace.moved.data();
        matchResidues(n, m, workspace, [pa, pb](int i, int j) {
            const Vec3 d = pa[i] - pb[j];
            return static_cast<float>(pairValue(dot(d, d)));
        });
        best = fitClosePairs(a, b, workspace.pairs, best, workspace);
    }

    // 4. The score of the last match: how close its pairs come under the last fit, plus how well each
    // pair keeps its distances to its neighbours in the match, which needs no common fit and so
    // also credits the parts of a chain that a hinge has moved.
    return scorePairs(a, b, workspace.pairs, best) + localAgreement(a, b, workspace.pairs);
}

void estimateAllPairs(const std::vector<EstimateProfile>& profiles, std::vector<float>& matrix, int threadCount,
                      const std::function<void(long long)>& finished) {
    const int count = static_cast<int>(profiles.size());
    matrix.assign(static_cast<std::size_t>(count) * count, 0.0f);
    if (count < 2) {
        if (finished) finished(0);
        return;
    }
    // Row i holds the i pairs (i, 0..i-1); the longest rows go first so that the threads end together.
    std::atomic<int> nextRow{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    long long done = 0;
    auto work = [&](std::exception_ptr& failure) {
        try {
            EstimateWorkspace workspace;
            for (int r = nextRow.fetch_add(1); r < count - 1 && !failed.load(); r = nextRow.fetch_add(1)) {
                const int i = count - 1 - r;
                float* row = matrix.data() + static_cast<std::size_t>(i) * count;
                for (int j = 0; j < i; ++j) {
                    row[j] = static_cast<float>(pairEstimate(profiles[i], profiles[j], workspace));
                }
                const std::lock_guard<std::mutex> guard(lock);
                done += i;
                if (finished) finished(done);
            }
        } catch (...) {
            failure = std::current_exception();
            failed.store(true);
        }
    };
    const int workers = std::max(1, std::min(threadCount, count - 1));
    std::vector<std::exception_ptr> failures(workers);
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(workers - 1);
        for (int t = 1; t < workers; ++t) {
            // A thread the system refuses only means fewer hands.
            try {
                helpers.emplace_back(work, std::ref(failures[t]));
            } catch (const std::system_error&) {
                break;
            }
        }
    } catch (...) {
        // Starting a helper can also fail for memory: the started ones stop and are joined before the
        // failure travels on.
        failed.store(true);
        for (std::thread& helper : helpers) helper.join();
        throw;
    }
    work(failures[0]);
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace vorn
