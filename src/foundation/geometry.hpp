// Integer geometry: rectangles with exclusive far corners, points, and the tests between them.
#pragma once

#include <iosfwd>
#include <string>

struct SDL_Rect;
class rect_callable;

class rect {
public:
    rect() : x_(0), y_(0), x2_(0), y2_(0) {}
    // Negative sizes swap the ends.
    explicit rect(int x, int y = 0, int w = 0, int h = 0);
    // "x1,y1,x2,y2" with inclusive corners; two or three numbers fill in 1 for the rest.
    explicit rect(const std::string& str);

    // The rect spanning two corners given inclusively, in either order.
    static rect from_coordinates(int x1, int y1, int x2, int y2);

    int x() const { return x_; }
    int y() const { return y_; }
    int x2() const { return x2_; }
    int y2() const { return y2_; }
    int w() const { return x2_ - x_; }
    int h() const { return y2_ - y_; }

    // Each field cut to its low 16 bits.
    SDL_Rect sdl_rect() const;
    std::string to_string() const;
    // A new formula view holding a copy of this rect; defined by the formula library
    // (formula/rect_callable.cpp).
    rect_callable* callable() const;

private:
    int x_, y_, x2_, y2_;
};

bool operator==(const rect& a, const rect& b);
bool operator!=(const rect& a, const rect& b);
// "rect(x, y, x2, y2)" with the exclusive corners.
std::ostream& operator<<(std::ostream& s, const rect& r);

struct point {
    explicit point(int x = 0, int y = 0) : x(x), y(y) {}
    // "x,y"; any other count of numbers gives (0, 0).
    explicit point(const std::string& str);
    std::string to_string() const;

    int x, y;
};

bool operator==(const point& a, const point& b);
bool operator!=(const point& a, const point& b);
bool operator<(const point& a, const point& b);

bool point_in_rect(const point& p, const rect& r);
// Overlap in an area: touching edges or corners do not count, nor do empty rects. In line: the
// collision tests ask it of every pair of objects.
inline bool rects_intersect(const rect& a, const rect& b) {
    if (a.w() == 0 || a.h() == 0 || b.w() == 0 || b.h() == 0) return false;
    return b.x() < a.x2() && a.x() < b.x2() && b.y() < a.y2() && a.y() < b.y2();
}
rect intersection_rect(const rect& a, const rect& b);
// Writes the up to four pieces of a outside b to out and returns their number; -1 when a and b
// do not overlap, leaving out untouched.
int rect_difference(const rect& a, const rect& b, rect* out);
rect rect_union(const rect& a, const rect& b);
