/*
 * Builds, compares, prints and combines integer rectangles and points. A rect stores its near
 * corner and an exclusive far corner, while its text form and from_coordinates use inclusive
 * corners, so the conversions add or take off 1. The constructors and from_coordinates put the
 * ends in order and clamp far corners at the int limits; intersection, difference and union rely
 * on that order and build their results through them. The tests and a parsing benchmark close the
 * file.
 */
#include "foundation/geometry.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>

#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"

namespace {

// Coordinates come from data files: a far corner beyond the int range stays at its limit
// rather than wrapping round past the near one.
int saturating_add(int a, int b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int>(
        std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// One axis of from_coordinates: both values are included, in either order.
void span(int a, int b, int& start, int& end) {
    // A b exactly one below a means an empty span, not a swapped pair: 10 and 9 give start 10, end
    // 10, while 10 and 8 give 8 and 11. That is how the text of an empty rect reads back
    // unchanged. The sum is 64-bit because b may be the largest int.
    if (static_cast<int64_t>(b) + 1 >= a) {
        start = a;
        end = saturating_add(b, 1);
    } else {
        start = b;
        end = saturating_add(a, 1);
    }
}

}  // namespace

rect::rect(int x, int y, int w, int h)
    : x_(std::min(x, saturating_add(x, w))),
      y_(std::min(y, saturating_add(y, h))),
      x2_(std::max(x, saturating_add(x, w))),
      y2_(std::max(y, saturating_add(y, h))) {}

rect::rect(const std::string& str) : x_(0), y_(0), x2_(0), y2_(0) {
    if (str.empty()) return;
    int items[4];
    int count = 4;
    util::split_into_ints(str.c_str(), items, count);
    // Missing numbers become a far corner of 1, not a size: "5,7" spans (5,7) and (1,1), giving x
    // 1 to 6 and y 1 to 8, exclusive. With fewer than two numbers the rect stays empty at the
    // origin.
    switch (count) {
        case 4:
            *this = from_coordinates(items[0], items[1], items[2], items[3]);
            break;
        case 3:
            *this = from_coordinates(items[0], items[1], items[2], 1);
            break;
        case 2:
            *this = from_coordinates(items[0], items[1], 1, 1);
            break;
        default:
            break;
    }
}

rect rect::from_coordinates(int x1, int y1, int x2, int y2) {
    rect r;
    span(x1, x2, r.x_, r.x2_);
    span(y1, y2, r.y_, r.y2_);
    return r;
}

SDL_Rect rect::sdl_rect() const {
    SDL_Rect r;
    // Going through Uint16 keeps small negatives, so -5 stays -5, but 40000 becomes -25536.
    r.x = static_cast<Sint16>(static_cast<Uint16>(x_));
    r.y = static_cast<Sint16>(static_cast<Uint16>(y_));
    r.w = static_cast<Uint16>(w());
    r.h = static_cast<Uint16>(h());
    return r;
}

std::string rect::to_string() const {
    return std::to_string(x_) + "," + std::to_string(y_) + "," + std::to_string(x2_ - 1) + "," +
           std::to_string(y2_ - 1);
}

bool operator==(const rect& a, const rect& b) {
    return a.x() == b.x() && a.y() == b.y() && a.x2() == b.x2() && a.y2() == b.y2();
}

bool operator!=(const rect& a, const rect& b) {
    return !(a == b);
}

std::ostream& operator<<(std::ostream& s, const rect& r) {
    return s << "rect(" << r.x() << ", " << r.y() << ", " << r.x2() << ", " << r.y2() << ")";
}

point::point(const std::string& str) : x(0), y(0) {
    int items[2];
    int count = 2;
    util::split_into_ints(str.c_str(), items, count);
    if (count == 2) {
        x = items[0];
        y = items[1];
    }
}

std::string point::to_string() const {
    return std::to_string(x) + "," + std::to_string(y);
}

bool operator==(const point& a, const point& b) {
    return a.x == b.x && a.y == b.y;
}
bool operator!=(const point& a, const point& b) {
    return !(a == b);
}
// Orders by x, then y, which agrees with == and so suits sorted containers.
bool operator<(const point& a, const point& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

bool point_in_rect(const point& p, const rect& r) {
    return p.x >= r.x() && p.y >= r.y() && p.x < r.x2() && p.y < r.y2();
}

rect intersection_rect(const rect& a, const rect& b) {
    const int x = std::max(a.x(), b.x());
    const int y = std::max(a.y(), b.y());
    // Disjoint rects give a negative extent here; without the 0 the rect constructor would swap
    // the ends and return a real area.
    const int w = std::max(0, std::min(a.x2(), b.x2()) - x);
    const int h = std::max(0, std::min(a.y2(), b.y2()) - y);
    return rect(x, y, w, h);
}

int rect_difference(const rect& a, const rect& b, rect* out) {
    if (!rects_intersect(a, b)) return -1;
    rect* const begin = out;
    if (a.x() < b.x()) *out++ = rect(a.x(), a.y(), b.x() - a.x(), a.h());
    if (b.x2() < a.x2()) *out++ = rect(b.x2(), a.y(), a.x2() - b.x2(), a.h());
    // The side strips took a's full height, so the pieces above and below keep to the shared
    // columns and no two pieces overlap.
    const int middle_x = std::max(a.x(), b.x());
    const int middle_x2 = std::min(a.x2(), b.x2());
    if (a.y() < b.y()) *out++ = rect(middle_x, a.y(), middle_x2 - middle_x, b.y() - a.y());
    if (b.y2() < a.y2()) *out++ = rect(middle_x, b.y2(), middle_x2 - middle_x, a.y2() - b.y2());
    return static_cast<int>(out - begin);
}

rect rect_union(const rect& a, const rect& b) {
    // An empty rect adds nothing, so a default one does not stretch the union to the origin.
    if (a.w() == 0 || a.h() == 0) return b;
    if (b.w() == 0 || b.h() == 0) return a;
    return rect::from_coordinates(std::min(a.x(), b.x()), std::min(a.y(), b.y()),
                                  std::max(a.x2(), b.x2()) - 1, std::max(a.y2(), b.y2()) - 1);
}

UNIT_TEST(rect) {
    const rect r(10, 10, 10, 10);
    CHECK_EQ(r.to_string(), "10,10,19,19");
    CHECK_EQ(rect(r.to_string()), r);

    const rect flat(10, 10, 10, 0);
    CHECK_EQ(point_in_rect(point(15, 9), flat), false);
    CHECK_EQ(point_in_rect(point(15, 10), flat), false);
    CHECK_EQ(point_in_rect(point(15, 11), flat), false);
    CHECK_EQ(flat.h(), 0);
}

UNIT_TEST(rect_intersect) {
    const rect a(0, 0, 802, 610);
    const rect b(0, -128, 800, 64);
    CHECK_EQ(intersection_rect(a, b).h(), 0);
    CHECK_EQ(intersection_rect(a, b), intersection_rect(b, a));
}

UNIT_TEST(rect_difference) {
    const rect r(100, 100, 200, 400);
    rect pieces[4];
    CHECK_EQ(rect_difference(r, rect(0, 0, 100, 100), pieces), -1);
    CHECK_EQ(rect_difference(r, rect(0, 0, 200, 1000), pieces), 1);
    CHECK_EQ(pieces[0], rect(200, 100, 100, 400));
    CHECK_EQ(rect_difference(r, rect(0, 0, 1000, 1000), pieces), 0);
    CHECK_EQ(rect_difference(r, rect(150, 150, 50, 50), pieces), 4);
    CHECK_EQ(pieces[0], rect(100, 100, 50, 400));
    CHECK_EQ(pieces[1], rect(200, 100, 100, 400));
    CHECK_EQ(pieces[2], rect(150, 100, 50, 50));
    CHECK_EQ(pieces[3], rect(150, 200, 50, 300));

    // Here a ends at y 2382 and b starts at 1344, covering a's full width, so only the top 453
    // rows remain.
    CHECK_EQ(rect_difference(rect(0, 891, 800, 1491), rect(-32, 1344, 1120, 2432), pieces), 1);
    CHECK_EQ(pieces[0], rect(0, 891, 800, 453));
}

BENCHMARK(benchmark_rect_str) {
    BENCHMARK_LOOP {
        rect r("45,89,100, 120");
    }
}
