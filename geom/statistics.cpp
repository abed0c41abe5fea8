// Core RMSD of an alignment, the standard normal distribution function and the P-value model of
// the core RMSD of two random structures.
#include "geom/statistics.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vorn {
namespace {

// A random pair aligned over N positions has a core RMSD of mean 0.155 N - 1.6018 and standard
// deviation 2.13065.
constexpr double PVALUE_SLOPE = 0.155;
constexpr double PVALUE_OFFSET = 1.6018;
constexpr double PVALUE_SCALE = 2.13065;

// 1 / (6 sqrt(2 pi)): the Simpson weight h/6 and the density's normalisation in one factor.
constexpr double SIMPSON_WEIGHT = 0.06649038006690546;
constexpr double SIMPSON_TOLERANCE = 1e-8;
constexpr int SIMPSON_PANEL_LIMIT = 1000;

bool cellPresent(const AlignmentRow& row, int position) {
    return static_cast<std::size_t>(position) < row.cells.size() && row.cells[position].present;
}

double squaredDistance(const Vec3& p, const Vec3& q) {
    const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

double alignmentRmsd(MultipleAlignment& alignment) {
    const int members = std::min(alignment.memberCount(), static_cast<int>(alignment.rows.size()));
    if (members <= 1) {
        alignment.coreRmsd = 0;
        return 0;
    }
    // A position with fewer than two present cells has no pairwise distance: it is left out of
    // the mean rather than dividing by zero. An alignment without any such pair has RMSD 0.
    double sum = 0;
    int counted = 0;
    for (int p = 0; p < alignment.positionCount; ++p) {
        double total = 0;
        int pairs = 0;
        for (int i = 0; i < members; ++i) {
            if (!cellPresent(alignment.rows[i], p)) continue;
            for (int j = i + 1; j < members; ++j) {
                if (!cellPresent(alignment.rows[j], p)) continue;
                total += squaredDistance(alignment.rows[i].cells[p].ca, alignment.rows[j].cells[p].ca);
                ++pairs;
            }
        }
        if (pairs == 0) continue;
        sum += total / pairs;
        ++counted;
    }
    alignment.coreRmsd = counted == 0 ? 0.0 : std::sqrt(sum / counted);
    return alignment.coreRmsd;
}

double normalCdf(double z) {
    // Integrate over [-|z|, 0] and flip for positive arguments.
    const bool flip = z > 0;
    if (flip) z = -z;
    double prev = -2.0;
    double s = 0.5;
    for (int n = 1;;) {
        n = 2 * n;
        const double h = std::fabs(z / n) * SIMPSON_WEIGHT;
        s = 0.5;
        for (int k = 0; k < n; ++k) {
            const double t0 = k * z / n;
            const double t1 = (k + 1) * z / n;
            const double tm = (t0 + t1) * 0.5;
            s = s - h * (std::exp(-t0 * t0 / 2) + 4 * std::exp(-tm * tm / 2) + std::exp(-t1 * t1 / 2));
        }
        if (std::fabs(s - prev) <= SIMPSON_TOLERANCE || n >= SIMPSON_PANEL_LIMIT) break;
        prev = s;
    }
    // Far in the tail the area comes out a hair above 0.5.
    if (s < 0) s = 0;
    return flip ? 1 - s : s;
}

double alignmentPValue(const MultipleAlignment& alignment) {
    return normalCdf((alignment.coreRmsd - PVALUE_SLOPE * alignment.positionCount + PVALUE_OFFSET) / PVALUE_SCALE);
}

}  // namespace vorn
