/*
 * Multiplies 3x4 rigid transforms, with or without their translations, building the result in a
 * local so that a caller may assign it over either operand.
 */
#include "geom/transform.hpp"

namespace vorn {

Transform transformCompose(const Transform& a, const Transform& b) {
    Transform c;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
        // A's rotation turns B's translation before A's own is added, so swapping operands changes
        // the result.
        c.m[i][3] = a.m[i][3] + a.m[i][0] * b.m[0][3] + a.m[i][1] * b.m[1][3] + a.m[i][2] * b.m[2][3];
    }
    return c;
}

Transform rotationMultiply(const Transform& a, const Transform& b) {
    Transform c;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
    }
    return c;
}

}  // namespace vorn
