// The solid shape of an animation: the rectangle its objects collide with the level by, and the
// part others can stand on.
#pragma once

#include <memory>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/texture.hpp"

class solid_info;
typedef std::shared_ptr<const solid_info> const_solid_info_ptr;

class solid_info {
public:
    // From "solid_area" and "platform_area" (rectangle texts, image pixels); null when the
    // element has neither.
    static const_solid_info_ptr create(ksn::const_node_ptr node);
    // The opaque pixels of an area of the texture; null when none is opaque.
    static const_solid_info_ptr create_from_texture(const graphics::texture& t, const rect& area);

    // Relative to the picture box; empty when there is none.
    const rect& area() const { return area_; }
    const rect& platform_area() const { return platform_; }
    bool solid_at(int x, int y) const;

private:
    rect area_;
    rect platform_;
    // area_.w() x area_.h() cells row by row; empty when the whole area is solid.
    std::vector<bool> cells_;
};
