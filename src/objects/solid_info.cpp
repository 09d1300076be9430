/*
 * Builds a collision shape either from given rectangles or from a texture's opaque pixels, and
 * answers point queries through one test that serves both.
 */
#include "objects/solid_info.hpp"

const_solid_info_ptr solid_info::create(ksn::const_node_ptr node) {
    const bool has_solid = node->has_attr("solid_area");
    const bool has_platform = node->has_attr("platform_area");
    if (!has_solid && !has_platform) return nullptr;
    std::shared_ptr<solid_info> s(new solid_info);
    if (has_solid) s->area_ = rect(node->attr("solid_area").str());
    if (has_platform) s->platform_ = rect(node->attr("platform_area").str());
    return s;
}

const_solid_info_ptr solid_info::create_from_texture(const graphics::texture& t, const rect& area) {
    // Clipping keeps the pixel reads inside the texture. The offset survives in area_: an area
    // starting at x = -2 gives a shape starting at x = 2.
    const rect inside = intersection_rect(area, rect(0, 0, t.width(), t.height()));
    if (!t.valid() || inside.w() == 0 || inside.h() == 0) return nullptr;
    std::shared_ptr<solid_info> s(new solid_info);
    s->area_ = rect(inside.x() - area.x(), inside.y() - area.y(), inside.w(), inside.h());
    bool any = false;
    for (int y = inside.y(); y < inside.y2(); ++y) {
        for (int x = inside.x(); x < inside.x2(); ++x) {
            const bool solid = !t.is_alpha(x, y);
            s->cells_.push_back(solid);
            any = any || solid;
        }
    }
    if (!any) return nullptr;
    return s;
}

bool solid_info::solid_at(int x, int y) const {
    if (!point_in_rect(point(x, y), area_)) return false;
    // Shapes made from rectangles store no cells, so being inside the area is enough.
    if (cells_.empty()) return true;
    return cells_[(y - area_.y()) * area_.w() + (x - area_.x())];
}
