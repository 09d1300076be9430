/*
 * Turns image areas and rectangles into bit grids with edge lists, and groups such grids into
 * shapes. Each builder checks the size in image pixels, doubles it to object pixels, fills the
 * grid and only then computes the edges, since the lists are not updated by later changes to the
 * grid. A typical object gets a solid body above a funnel of legs: the body supplies the left,
 * right and upper edges, the legs the lower ones. The solid_info builders collect the finished
 * maps and add their bounding rectangle.
 */
#include "objects/solid_map.hpp"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "foundation/asserts.hpp"

namespace {

// "[animation] 'walk'": the element a refused area came from.
std::string element_name(const ksn::node& node) {
    std::string name = "[" + node.name() + "]";
    const std::string& id = node.attr("id").str();
    if (!id.empty()) name += " '" + id + "'";
    return name;
}

// Refuses an area (image pixels) whose bit grid would be too large or whose object pixels
// would overflow.
void check_area(const rect& r, const std::string& what) {
    const int size = solid_map::max_area_size, offset = solid_map::max_area_offset;
    // The limits leave ample room for doubling: 2 * (1048576 + 4096) is 2105344, far below the
    // largest int.
    if (r.w() <= size && r.h() <= size && std::abs(r.x()) <= offset && std::abs(r.y()) <= offset) {
        return;
    }
    std::ostringstream s;
    s << what << " IS " << r.w() << "x" << r.h() << " IMAGE PIXELS AT " << r.x() << "," << r.y()
      << "; AT MOST " << size << "x" << size << " WITHIN " << offset
      << " PIXELS OF THE FRAME ARE ALLOWED";
    throw solid_error(s.str());
}

void check_area_of(const ksn::node& node, const std::string& key, const rect& r) {
    check_area(r, "THE " + key + " \"" + node.attr(key).str() + "\" OF " + element_name(node));
}

rect doubled(const rect& r) {
    return rect(2 * r.x(), 2 * r.y(), 2 * r.w(), 2 * r.h());
}

// Leading digits as strtol reads them, wide enough that no feet width overflows the legs.
long long leading_integer(const std::string& text) {
    // Trailing text is ignored, so "12px" reads as 12, and text without leading digits gives 0.
    return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10);
}

bool is_yes(const std::string& text) {
    return text == "yes" || text == "true";
}

// Drops the fully transparent rows and columns from r's sides: bottom, top, left, right.
rect trim_transparent(const graphics::texture& t, rect r) {
    const auto row_clear = [&t](const rect& r, int y) {
        for (int x = r.x(); x < r.x2(); ++x) {
            if (!t.is_alpha(x, y)) return false;
        }
        return true;
    };
    const auto column_clear = [&t](const rect& r, int x) {
        for (int y = r.y(); y < r.y2(); ++y) {
            if (!t.is_alpha(x, y)) return false;
        }
        return true;
    };
    while (r.h() > 0 && row_clear(r, r.y2() - 1))
        r = rect(r.x(), r.y(), r.w(), r.h() - 1);
    while (r.h() > 0 && row_clear(r, r.y()))
        r = rect(r.x(), r.y() + 1, r.w(), r.h() - 1);
    // When every pixel is transparent the height is already 0 here. Each column then counts as
    // clear, so the width shrinks to 0 as well.
    while (r.w() > 0 && column_clear(r, r.x()))
        r = rect(r.x() + 1, r.y(), r.w() - 1, r.h());
    while (r.w() > 0 && column_clear(r, r.x2() - 1))
        r = rect(r.x(), r.y(), r.w() - 1, r.h());
    return r;
}

}  // namespace

solid_map::solid_map(const std::string& id, const rect& area)
    : id_(id), area_(area), solid_(size_t(area.w()) * area.h(), false) {}

void solid_map::set_solid(int x, int y, bool solid) {
    FATAL_CHECK_EQ(solid_.size(), size_t(area_.w()) * size_t(area_.h()));
    if (x < 0 || y < 0 || x >= area_.w() || y >= area_.h()) return;
    solid_[size_t(y) * area_.w() + x] = solid;
}

void solid_map::calculate_side(int dx, int dy, std::vector<point>& out) const {
    // A neighbour outside the area counts as clear, so solid pixels on the border are edges on
    // that side. Points are appended without clearing the list, so running this twice into one
    // list doubles its entries.
    for (int y = 0; y < area_.h(); ++y) {
        for (int x = 0; x < area_.w(); ++x) {
            if (solid_at(x, y) && !solid_at(x + dx, y + dy)) {
                out.push_back(point(area_.x() + x, area_.y() + y));
            }
        }
    }
}

void solid_map::calculate_sides(bool up, bool down) {
    calculate_side(-1, 0, left_);
    calculate_side(1, 0, right_);
    if (up) calculate_side(0, -1, up_);
    if (down) calculate_side(0, 1, down_);
    // One step past the far side leaves every pixel's neighbour outside.
    calculate_side(area_.w() + 1, 0, all_);
}

const std::vector<point>& solid_map::dir(MOVE_DIRECTION d) const {
    switch (d) {
        case MOVE_LEFT:
            return left_;
        case MOVE_RIGHT:
            return right_;
        case MOVE_UP:
            return up_;
        case MOVE_DOWN:
            return down_;
        case MOVE_NONE:
            return all_;
    }
    FATAL_ERROR("unknown move direction " << int(d));
}

solid_map_ptr solid_map::create_from_texture(const graphics::texture& t, const rect& area) {
    check_area(area, "AN IMAGE AREA");
    const rect r = trim_transparent(t, area);
    // The area is trimmed before doubling, so the grid covers just the opaque part while its
    // position still counts from the image's origin.
    solid_map_ptr m(new solid_map("", doubled(r)));
    const auto opaque = [&t](int x, int y) { return !t.is_alpha(x, y); };
    for (int j = 0; j < 2 * r.h(); ++j) {
        for (int i = 0; i < 2 * r.w(); ++i) {
            const int px = r.x() + i / 2, py = r.y() + j / 2;
            bool solid = opaque(px, py);
            // The lower half of a clear pixel in the inner corner of a one-pixel step fills in.
            if (!solid && j % 2 == 1 && j < 2 * r.h() - 1 && opaque(px, py + 1)) {
                // Only the quarter next to the step's wall is filled. With (1, 0) and (0, 1)
                // opaque and (0, 0) clear, cell (1, 1) becomes solid and (0, 1) does not. The
                // surface then rises by one object pixel per column instead of two at once. The
                // bounds keep the lookups inside the trimmed area.
                solid = i % 2 == 1 ? i < 2 * r.w() - 1 && opaque(px + 1, py)
                                   : i > 0 && opaque(px - 1, py);
            }
            if (solid) m->set_solid(i, j);
        }
    }
    // The level test of a frame's [solid] areas walks these.
    m->calculate_sides();
    return m;
}

solid_map_ptr solid_map::create_from_image(ksn::const_node_ptr node) {
    const rect r(node->attr("area").str());
    // Checked here as well as in create_from_texture(), whose message could not name the element.
    check_area_of(*node, "area", r);
    solid_map_ptr m = create_from_texture(graphics::texture::get(node->attr("image").str()), r);
    m->id_ = node->attr("id").str();
    return m;
}

void solid_map::create_platform_maps(const rect& r, std::vector<const_solid_map_ptr>& out) {
    check_area(r, "A PLATFORM AREA");
    // Only the top edge of the rectangle counts; its height is checked but otherwise unused. A
    // width of 30 image pixels gives 60 cells in one row.
    solid_map_ptr m(new solid_map("platform", rect(2 * r.x(), 2 * r.y(), 2 * r.w(), 1)));
    FATAL_CHECK_EQ(m->area().h(), 1);
    for (int x = 0; x < m->area().w(); ++x)
        m->set_solid(x, 0);
    m->calculate_sides();
    out.push_back(m);
}

void solid_map::create_object_solid_maps(ksn::const_node_ptr node,
                                         std::vector<const_solid_map_ptr>& out) {
    for (auto c = node->begin_child("solid"); c != node->end_child("solid"); ++c)
        out.push_back(create_from_image(c->second));

    const std::string& text = node->attr("solid_area").str();
    // Any [solid] children added above stay in the list even when there is no area.
    if (text.empty() || text == "none") return;
    const rect given(text);
    check_area_of(*node, "solid_area", given);
    rect area = doubled(given);

    const std::string& shape = node->attr("solid_shape").str();
    const std::string& has_feet = node->attr("has_feet").str();
    // The number of funnel rows, measured in object pixels. A solid_area 20 wide has 40 object
    // pixels, so a feet_width of 10 gives 40 / 2 - 10 + 1 = 11 rows.
    long long legs = area.w() / 2 - leading_integer(node->attr("feet_width").str()) + 1;
    // A missing "has_feet" keeps the legs; any given value other than "yes" or "true" removes
    // them.
    if (!has_feet.empty() && !is_yes(has_feet)) {
        legs = 0;
    } else if (shape == "rect" || legs < 0) {
        legs = 0;
    }
    if (shape == "flat") {
        // The single row is the lowest of the doubled area, so a flat shape is one object pixel
        // high, not two.
        area = rect(area.x(), area.y2() - 1, area.w(), 1);
        legs = 0;
    }

    // With a height of 60 and 11 leg rows, the body takes the upper 49 rows. The comparison also
    // guarantees that the cast to int below loses nothing.
    if (legs < area.h()) {
        solid_map_ptr body(
            new solid_map("body", rect(area.x(), area.y(), area.w(), area.h() - int(legs))));
        std::fill(body->solid_.begin(), body->solid_.end(), true);
        // Standing is the legs' business when there are any.
        body->calculate_sides(true, legs == 0);
        out.push_back(body);
    } else {
        // The legs would take up the whole height or more, so they are cut to it and no body is
        // made.
        legs = area.h();
    }
    if (legs == 0) return;

    const int rows = int(legs);
    solid_map_ptr feet(new solid_map("legs", rect(area.x(), area.y2() - rows, area.w(), rows)));
    // The last row stays clear: a funnel narrowing by a pixel each side per row.
    for (int i = 0; i + 1 < rows; ++i) {
        // With 40 columns and 11 rows, row 0 fills x = 0 to 39 and row 9, the last one filled, x =
        // 9 to 30.
        for (int x = i; x <= area.w() - 1 - i; ++x)
            feet->set_solid(x, i);
    }
    // No upper edges: the funnel's top row lies directly under the body when there is one.
    feet->calculate_sides(false, true);
    out.push_back(feet);
}

const_solid_info_ptr solid_info::create_from_solid_maps(const std::vector<const_solid_map_ptr>& v) {
    if (v.empty()) return nullptr;
    std::shared_ptr<solid_info> s(new solid_info);
    // The order is kept because solid_at() reports the first area that matches: [solid] children
    // come before the body, and the body before the legs.
    s->areas_ = v;
    int x = v.front()->area().x(), y = v.front()->area().y();
    int x2 = v.front()->area().x2(), y2 = v.front()->area().y2();
    for (const const_solid_map_ptr& m : v) {
        x = std::min(x, m->area().x());
        y = std::min(y, m->area().y());
        x2 = std::max(x2, m->area().x2());
        y2 = std::max(y2, m->area().y2());
    }
    // x2() and y2() lie one past the last pixel, while the corners passed here are the last pixels
    // themselves.
    s->area_ = rect::from_coordinates(x, y, x2 - 1, y2 - 1);
    return s;
}

const_solid_info_ptr solid_info::create(ksn::const_node_ptr node) {
    std::vector<const_solid_map_ptr> maps;
    solid_map::create_object_solid_maps(node, maps);
    return create_from_solid_maps(maps);
}

const_solid_info_ptr solid_info::create_from_texture(const graphics::texture& t, const rect& area) {
    return create_from_solid_maps({solid_map::create_from_texture(t, area)});
}

const_solid_info_ptr solid_info::create_platform(const rect& area) {
    std::vector<const_solid_map_ptr> maps;
    solid_map::create_platform_maps(area, maps);
    return create_from_solid_maps(maps);
}

const_solid_info_ptr solid_info::create_platform(ksn::const_node_ptr node) {
    if (!node->has_attr("platform_area")) return nullptr;
    const rect r(node->attr("platform_area").str());
    // Checking before the rectangle overload does lets the error quote the attribute and name the
    // element.
    check_area_of(*node, "platform_area", r);
    return create_platform(r);
}
