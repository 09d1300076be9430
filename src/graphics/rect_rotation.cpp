#include "graphics/rect_rotation.hpp"

#include <cmath>

#include "foundation/unit_test.hpp"

namespace {

// Keeps the optimiser from dropping rotations whose result nothing reads.
volatile GLshort rotation_sink;

}  // namespace

point rotate_point(int x, int y, float angle) {
    // In double precision: the float overloads would round sin(pi/2) up to 1.
    const double c = std::cos(static_cast<double>(angle));
    const double s = std::sin(static_cast<double>(angle));
    return point(static_cast<int>(x * c - y * s), static_cast<int>(x * s + y * c));
}

point rotate_point(int x, int y, int cx, int cy, float angle) {
    const point p = rotate_point(x - cx, y - cy, angle);
    return point(cx + p.x, cy + p.y);
}

void rotate_rect(GLshort cx, GLshort cy, GLshort angle, GLshort* vertices) {
    const float radians = static_cast<float>(angle * 3.141592653589793 / 180.0);
    for (int n = 0; n != 8; n += 2) {
        const point p = rotate_point(vertices[n], vertices[n + 1], cx, cy, radians);
        vertices[n] = static_cast<GLshort>(p.x);
        vertices[n + 1] = static_cast<GLshort>(p.y);
    }
}

void rotate_rect(const rect& r, float angle, GLshort* points) {
    const int cx = r.x() + r.w() / 2;
    const int cy = r.y() + r.h() / 2;
    const point corners[4] = {
        rotate_point(r.x(), r.y(), cx, cy, angle),
        rotate_point(r.x2(), r.y(), cx, cy, angle),
        rotate_point(r.x2(), r.y2(), cx, cy, angle),
        rotate_point(r.x(), r.y2(), cx, cy, angle),
    };
    for (int n = 0; n != 4; ++n) {
        points[n * 2] = static_cast<GLshort>(corners[n].x);
        points[n * 2 + 1] = static_cast<GLshort>(corners[n].y);
    }
}

BENCHMARK(rect_rotation) {
    const rect r(10, 10, 20, 30);
    GLshort points[8];
    // Read afresh each time, so the rotation cannot be worked out once outside the loop.
    volatile float angle = 75;
    BENCHMARK_LOOP {
        rotate_rect(r, angle, points);
        rotation_sink = points[0];
    }
}
