/*
 * Pins down the arithmetic of the integer rect and point types and of the free functions that
 * combine them. A rect is held as a corner with a size, so its far corner x2, y2 lies one past the
 * last covered cell, while the text form and from_coordinates name the last covered cell itself.
 * Much of what is checked follows from that difference. The closing case runs tests and looks up a
 * benchmark that are registered elsewhere in the program under string names.
 */
#include "foundation/geometry.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/unit_test.hpp"

namespace {

// The stream form prints both corners and not the size: rect(10, 10, -5, 3) gives "rect(5, 10, 10,
// 13)", so a swapped negative width shows directly.
std::string streamed(const rect& r) {
    std::ostringstream s;
    s << r;
    return s.str();
}

TEST(Rect, ConstructionSwapsNegativeSizes) {
    EXPECT_EQ(streamed(rect(10, 10, -5, 3)), "rect(5, 10, 10, 13)");
    EXPECT_EQ(streamed(rect(10, 10, 5, -3)), "rect(10, 7, 15, 10)");
    EXPECT_EQ(streamed(rect(200, 100, 100, 400)), "rect(200, 100, 300, 500)");
    const rect r(3, 4, 5, 6);
    EXPECT_EQ(r.w(), 5);
    EXPECT_EQ(r.h(), 6);
    EXPECT_EQ(r.x2(), 8);
    EXPECT_EQ(r.y2(), 10);
}

TEST(Rect, FromCoordinatesIncludesBothCornersInEitherOrder) {
    // Both corners are covered cells, so the width is 3 - 1 + 1 = 3, and likewise for the height.
    EXPECT_EQ(rect::from_coordinates(1, 2, 3, 4), rect(1, 2, 3, 3));
    EXPECT_EQ(rect::from_coordinates(3, 4, 1, 2), rect(1, 2, 3, 3));
    // A second value one below the first is the empty span at the first.
    EXPECT_EQ(rect::from_coordinates(5, 5, 4, 4), rect(5, 5, 0, 0));
}

TEST(Rect, FarCornersBeyondTheIntRangeStayAtTheLimit) {
    const int max = std::numeric_limits<int>::max();
    // The last covered column is the largest int, so one past it cannot be represented; x2 stays
    // at the limit instead of wrapping to a negative number.
    const rect from_text("0,0,2147483647,0");
    EXPECT_EQ(from_text.x(), 0);
    EXPECT_EQ(from_text.x2(), max);
    EXPECT_EQ(rect::from_coordinates(max, 0, 0, 0), rect(0, 0, max, 1));
    // max - 1 + 10 would overflow. The far corner is held at max, which keeps x() <= x2() true for
    // code that loops between them.
    const rect sized(max - 1, 0, 10, 1);
    EXPECT_EQ(sized.x2(), max);
    EXPECT_LE(sized.x(), sized.x2());
}

TEST(Rect, TextFormReadsTwoToFourNumbers) {
    struct text_case {
        const char* text;
        rect expected;
    };
    // A third number alone is the far x, and the far y then falls one below the near y: "1,2,3"
    // covers columns 1 to 3 with height 0. Two numbers give width 1 and height 0. One number, more
    // than four, or text that is no number give the default rect.
    const text_case cases[] = {
        {"", rect()},
        {"45,89,100, 120", rect::from_coordinates(45, 89, 100, 120)},
        {"1,2,3", rect::from_coordinates(1, 2, 3, 1)},
        {"1,2", rect(1, 2, 1, 0)},
        {"7", rect()},
        {"1,2,3,4,5", rect()},
        {"a,b", rect()},
        {"-3,-4,-1,-1", rect(-3, -4, 3, 4)},
    };
    for (const text_case& c : cases)
        EXPECT_EQ(rect(c.text), c.expected) << c.text;

    // The text form reads back as the same rect, empty ones included.
    const rect rects[] = {rect(10, 10, 10, 10), rect(5, 6, 0, 0), rect(-7, 2, 1, 0),
                          rect(0, 0, 3, 1)};
    for (const rect& r : rects)
        EXPECT_EQ(rect(r.to_string()), r) << r.to_string();
    EXPECT_EQ(rect(10, 10, 10, 10).to_string(), "10,10,19,19");
}

TEST(Point, TextFormAndOrder) {
    EXPECT_EQ(point("3,4"), point(3, 4));
    // A point needs exactly two numbers; three or one give the origin and not a partly filled
    // point.
    EXPECT_EQ(point("3,4,5"), point(0, 0));
    EXPECT_EQ(point("3"), point(0, 0));
    EXPECT_EQ(point(-3, 4).to_string(), "-3,4");
    EXPECT_TRUE(point(1, 9) < point(2, 0));
    EXPECT_TRUE(point(1, 1) < point(1, 2));
    EXPECT_FALSE(point(1, 2) < point(1, 2));
    EXPECT_TRUE(point(1, 2) != point(1, 3));
}

TEST(Rect, InsideAndOverlap) {
    const rect r(0, 0, 10, 10);
    EXPECT_TRUE(point_in_rect(point(0, 0), r));
    EXPECT_TRUE(point_in_rect(point(9, 9), r));
    EXPECT_FALSE(point_in_rect(point(10, 5), r));
    EXPECT_FALSE(point_in_rect(point(5, -1), r));

    EXPECT_TRUE(rects_intersect(r, rect(9, 9, 5, 5)));
    EXPECT_FALSE(rects_intersect(r, rect(10, 0, 5, 5)));   // edge
    EXPECT_FALSE(rects_intersect(r, rect(10, 10, 5, 5)));  // corner
    // An empty rect overlaps nothing, even when its corner lies inside the other one.
    EXPECT_FALSE(rects_intersect(r, rect(5, 5, 0, 3)));    // empty inside
    EXPECT_TRUE(rects_intersect(rect(2, 2, 1, 1), r));     // contained

    EXPECT_EQ(intersection_rect(r, rect(5, -5, 10, 10)), rect(5, 0, 5, 5));
    // Without overlap the result has size 0 and sits at the larger of the two left and top edges,
    // here 20 and 30.
    EXPECT_EQ(intersection_rect(r, rect(20, 30, 1, 1)), rect(20, 30, 0, 0));
}

TEST(Rect, DifferencePiecesCoverExactlyThePartOutside) {
    const rect a(0, 0, 10, 10);
    const rect b(3, 4, 2, 2);
    rect pieces[4];
    ASSERT_EQ(rect_difference(a, b, pieces), 4);
    int area = 0;
    for (const rect& p : pieces) {
        // The summed area catches pieces that overlap each other, which the intersection check
        // against b alone would not notice.
        area += p.w() * p.h();
        EXPECT_FALSE(rects_intersect(p, b)) << p;
    }
    EXPECT_EQ(area, 100 - 4);

    rect untouched[4] = {rect(1, 1, 1, 1)};
    // The rects only share the edge x = 10, so there is no overlap: the result is -1 and the
    // output array is left as it was.
    EXPECT_EQ(rect_difference(a, rect(10, 0, 5, 5), untouched), -1);
    EXPECT_EQ(untouched[0], rect(1, 1, 1, 1));
}

TEST(Rect, UnionSkipsEmptyRects) {
    EXPECT_EQ(rect_union(rect(500, 500, 0, 0), rect(1, 1, 2, 2)), rect(1, 1, 2, 2));
    EXPECT_EQ(rect_union(rect(1, 1, 2, 2), rect(-50, 3, 7, 0)), rect(1, 1, 2, 2));
    EXPECT_EQ(rect_union(rect(0, 0, 1, 1), rect(5, 6, 1, 1)), rect(0, 0, 6, 7));
}

TEST(Rect, SdlRectKeepsTheLow16Bits) {
    // SDL_Rect has 16-bit fields here: 70000 becomes 70000 - 65536 = 4464, a width of 65543
    // becomes 7, and -2 survives because the position is signed.
    const SDL_Rect s = rect(-2, 70000, 65536 + 7, 3).sdl_rect();
    EXPECT_EQ(s.x, -2);
    EXPECT_EQ(s.y, static_cast<Sint16>(70000 - 65536));
    EXPECT_EQ(s.w, 7);
    EXPECT_EQ(s.h, 3);
}

TEST(Rect, RegisteredTestsPass) {
    const std::vector<std::string> names = {"rect", "rect_difference", "rect_intersect"};
    EXPECT_TRUE(test::run_tests(&names));
    EXPECT_EQ(test::get_benchmark_map().count("benchmark_rect_str"), 1u);
}

}  // namespace
