// Solid shapes: a solid_map is one named area of solid pixels with its edge points, a solid_info
// the shape of a frame, type or platform made of such areas. Coordinates are object pixels: the
// drawn frame facing right, one image pixel covering 2 x 2 of them. Immutable once built.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/texture.hpp"

// ORDER MATTERS: the collision tests index edge lists and exchange left and right by value.
enum MOVE_DIRECTION { MOVE_LEFT, MOVE_RIGHT, MOVE_UP, MOVE_DOWN, MOVE_NONE };

// A shape the builders refuse (an area too large); the message names the element.
class solid_error : public std::runtime_error {
public:
    explicit solid_error(const std::string& message) : std::runtime_error(message) {}
};

class solid_map;
typedef std::shared_ptr<solid_map> solid_map_ptr;
typedef std::shared_ptr<const solid_map> const_solid_map_ptr;

class solid_map {
public:
    // The largest area a shape may have, in image pixels each way (that of a frame's picture):
    // the bit grid is built in full.
    static const int max_area_size = 4096;
    // Area corners lie within this many image pixels of the frame's corner, so that object
    // pixels never overflow.
    static const int max_area_offset = 1 << 20;

    // One area of opaque pixels of the image rect r (image pixels), its transparent border
    // trimmed; empty when every pixel is transparent. No id.
    static solid_map_ptr create_from_texture(const graphics::texture& t, const rect& r);
    // A [solid] element: "area" of "image", named by "id".
    static solid_map_ptr create_from_image(ksn::const_node_ptr node);
    // The one-pixel-high "platform" area of a platform rect (image pixels).
    static void create_platform_maps(const rect& r, std::vector<const_solid_map_ptr>& out);
    // The [solid] children, then "body" and "legs" from "solid_area", "feet_width", "has_feet"
    // and "solid_shape".
    static void create_object_solid_maps(ksn::const_node_ptr node,
                                         std::vector<const_solid_map_ptr>& out);

    const std::string& id() const { return id_; }
    const rect& area() const { return area_; }

    // Relative to the area's top-left corner; false outside it.
    bool solid_at(int x, int y) const {
        if (x < 0 || y < 0 || x >= area_.w() || y >= area_.h()) return false;
        return solid_[size_t(y) * area_.w() + x];
    }
    // Outside the area: ignored.
    void set_solid(int x, int y, bool solid = true);
    // Appends the solid pixels whose neighbour at (dx, dy) is not solid, in object pixels.
    void calculate_side(int dx, int dy, std::vector<point>& out) const;
    const std::vector<point>& dir(MOVE_DIRECTION d) const;

private:
    solid_map(const std::string& id, const rect& area);
    // Fills the edge lists; left, right and all always.
    void calculate_sides(bool up = true, bool down = true);

    std::string id_;
    rect area_;
    // area_.w() x area_.h() bits, row by row.
    std::vector<bool> solid_;
    std::vector<point> left_, right_, up_, down_, all_;
};

class solid_info;
// Defined beside frames (graphics/frame.hpp) as std::shared_ptr<const solid_info>.
typedef std::shared_ptr<const solid_info> const_solid_info_ptr;

class solid_info {
public:
    // Each builder answers null where the shape would have no area, and throws solid_error for an
    // area larger than solid_map::max_area_size, naming the element.
    static const_solid_info_ptr create_from_solid_maps(const std::vector<const_solid_map_ptr>& v);
    static const_solid_info_ptr create(ksn::const_node_ptr node);
    static const_solid_info_ptr create_from_texture(const graphics::texture& t, const rect& area);
    static const_solid_info_ptr create_platform(const rect& area);
    // From "platform_area"; null without one.
    static const_solid_info_ptr create_platform(ksn::const_node_ptr node);

    // The bounding rect of all areas.
    const rect& area() const { return area_; }
    const std::vector<const_solid_map_ptr>& areas() const { return areas_; }

    // (x, y) in object pixels; the first area solid there goes to area_hit when given.
    bool solid_at(int x, int y, const solid_map** area_hit = nullptr) const {
        for (const const_solid_map_ptr& m : areas_) {
            if (m->solid_at(x - m->area().x(), y - m->area().y())) {
                if (area_hit) *area_hit = m.get();
                return true;
            }
        }
        return false;
    }

private:
    solid_info() {}

    std::vector<const_solid_map_ptr> areas_;
    rect area_;
};
