// Seeded random point sets and rigid motions for the geometry tests, with the plain matrix helpers
// the tests use as their own oracles.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geom/transform.hpp"
#include "tests/geometry_kit.hpp"

namespace vorn::test {

// Uniform doubles from a fixed-seed engine; the bit recipe is fixed so every platform sees the
// same numbers.
class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double uniform(double lo, double hi) { return lo + (hi - lo) * ((engine_() >> 11) * 0x1.0p-53); }
    Vec3 point(double half) { return {uniform(-half, half), uniform(-half, half), uniform(-half, half)}; }

    // A uniformly distributed proper rotation (unit quaternion), translation column zero.
    Transform rotation() {
        double q[4];
        double n = 0;
        do {
            n = 0;
            for (double& c : q) {
                c = uniform(-1, 1);
                n += c * c;
            }
        } while (n > 1 || n < 1e-3);
        n = std::sqrt(n);
        const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
        return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 0},
                 {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0},
                 {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0}}};
    }

    Transform rigidMotion(double shift) {
        Transform t = rotation();
        const Vec3 s = point(shift);
        t.m[0][3] = s.x;
        t.m[1][3] = s.y;
        t.m[2][3] = s.z;
        return t;
    }

    std::vector<Vec3> cloud(int n, double half) {
        std::vector<Vec3> points;
        for (int i = 0; i < n; ++i) points.push_back(point(half));
        return points;
    }

private:
    std::mt19937_64 engine_;
};

inline double determinant(const Transform& t) {
    const auto& m = t.m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Largest deviation of R^T R from the identity.
inline double orthonormalityError(const Transform& t) {
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += t.m[k][i] * t.m[k][j];
            worst = std::fmax(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
        }
    }
    return worst;
}

// Largest element difference over the rotation part (and the translation when `withTranslation`).
inline double maxDifference(const Transform& a, const Transform& b, bool withTranslation = true) {
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < (withTranslation ? 4 : 3); ++j) worst = std::fmax(worst, std::fabs(a.m[i][j] - b.m[i][j]));
    }
    return worst;
}

inline Vec3 centroidOf(const std::vector<Vec3>& points) {
    Vec3 c;
    for (const Vec3& p : points) c = c + p;
    return (1.0 / static_cast<double>(points.size())) * c;
}

}  // namespace vorn::test
