/*
 * Turns a current into a change of a target's velocity, and reads and writes its settings as a
 * node. The radial kind works from the distance between the two centres and ignores mass; the rect
 * kind ignores the generator's centre and works from the target's place in the rect, its mass and
 * the strength. Generating changes no field of the generator: the new velocity goes out through
 * the two pointers. The attribute names in write must stay those the node constructors and create
 * read.
 */
#include "objects/current_generator.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_utils.hpp"

namespace {

// Wide enough for a squared distance across any rect times any pull: the 32-bit products
// divided by zero (a rect 65,536 pixels high) or wrapped around (one over 46,340).
typedef __int128 wide;

// Clamped before the cast, because a value outside the range of int would not survive the
// narrowing.
int saturated(wide v) {
    return int(std::max<wide>(INT_MIN, std::min<wide>(INT_MAX, v)));
}

void set_int(ksn::node& n, const char* key, int value) {
    n.set_attr(key, ksn::value(std::to_string(value)));
}

// Pulls the velocity v toward the target velocity, harder with the square of the distance to
// the edge the current flows toward: ahead when the target is positive, behind when negative.
int pull_toward(int v, int target, wide strength, wide mass, wide ahead, wide behind, wide height) {
    if (target > 0 && v < target) {
        // k is the velocity gained where the distance equals height. With v 0, target 200,
        // strength 500 and mass 1000, k is 100; at distance 50 and height 100 the gain is 2500 *
        // 100 / 10000 = 25. The max treats a body moving against the current as one at rest, and
        // the min below stops the result at the target.
        const wide k = (target - std::max(v, 0)) * strength / mass;
        return saturated(std::min<wide>(v + ahead * ahead * k / (height * height), target));
    }
    if (target < 0 && v > target) {
        // The mirror case: k is negative here, so the max is what keeps the result from passing
        // the target.
        const wide k = (target - std::min(v, 0)) * strength / mass;
        return saturated(std::max<wide>(v + behind * behind * k / (height * height), target));
    }
    // Target 0, or a body already as fast as the current: it is not slowed down to it.
    return v;
}

}  // namespace

current_generator_ptr current_generator::create(ksn::const_node_ptr node) {
    const std::string& type = node->attr("type").str();
    if (type == "radial") return new radial_current_generator(node);
    if (type == "rect") return new rect_current_generator(node);
    return nullptr;
}

variant current_generator::get_value(const std::string&) const {
    return variant();
}

radial_current_generator::radial_current_generator(int intensity, int radius)
    : intensity_(intensity), radius_(radius) {}

radial_current_generator::radial_current_generator(ksn::const_node_ptr node)
    : intensity_(ksn::get_int(*node, "intensity", 0)), radius_(ksn::get_int(*node, "radius", 0)) {}

void radial_current_generator::generate(int x, int y, int target_x, int target_y, int,
                                        int* velocity_x, int* velocity_y) {
    const long long dx = (long long)target_x - x, dy = (long long)target_y - y;
    // Without a direction the shares below would be 0 divided by 0.
    if (dx == 0 && dy == 0) return;
    // Rejects by axis before squaring, which also keeps the sum of squares within long long. A
    // radius of 0 or less ends here, so the division by it is never reached.
    if (std::llabs(dx) >= radius_ || std::llabs(dy) > radius_) return;
    const float distance = std::sqrt(float(dx * dx + dy * dy));
    if (distance >= radius_) return;
    const float power = float(intensity_ * (1.0 - double(distance / float(radius_))));
    // The shares are of |dx| + |dy|, not of the distance. Intensity 100, radius 100 and an offset
    // of 30, 40 give distance 50 and power 50, and a target at rest gets 50 * 30 / 70 = 21 and 50
    // * 40 / 70 = 28.
    const float sum = float(std::llabs(dx) + std::llabs(dy));
    const float ux = float(dx) / sum, uy = float(dy) / sum;
    diagnostics::out() << "DO_CURRENT: " << x << "," << y << " ~ " << target_x << "," << target_y
                       << ": " << power << " x " << ux << "," << uy << "\n";
    *velocity_x = int(float(*velocity_x) + ux * power);
    *velocity_y = int(float(*velocity_y) + uy * power);
}

ksn::node_ptr radial_current_generator::write() const {
    ksn::node_ptr n(new ksn::node("current_generator"));
    n->set_attr("type", ksn::value("radial"));
    set_int(*n, "intensity", intensity_);
    set_int(*n, "radius", radius_);
    return n;
}

rect_current_generator::rect_current_generator(const rect& r, int xvelocity, int yvelocity,
                                               int strength)
    : rect_(r), xvelocity_(xvelocity), yvelocity_(yvelocity), strength_(strength) {}

rect_current_generator::rect_current_generator(ksn::const_node_ptr node)
    : rect_(node->attr("rect").str()),
      xvelocity_(ksn::get_int(*node, "xvelocity", 0)),
      yvelocity_(ksn::get_int(*node, "yvelocity", 0)),
      strength_(ksn::get_int(*node, "strength", 0)) {}

void rect_current_generator::generate(int, int, int target_x, int target_y, int target_mass,
                                      int* velocity_x, int* velocity_y) {
    if (!point_in_rect(point(target_x, target_y), rect_)) return;
    const wide mass = wide(target_mass) * 1000, h = rect_.h();
    // The level asks only for objects of some mass; nobody else may divide by none.
    if (mass == 0) return;
    *velocity_x = pull_toward(*velocity_x, xvelocity_, strength_, mass, wide(rect_.x2()) - target_x,
                              wide(target_x) - rect_.x(), h);
    // A target of 0 also comes this way and leaves the velocity as it was; the distance behind is
    // passed as 0 because only negative targets use it.
    if (yvelocity_ >= 0) {
        *velocity_y = pull_toward(*velocity_y, yvelocity_, strength_, mass,
                                  wide(rect_.y2()) - target_y, 0, h);
        return;
    }
    if (*velocity_y <= yvelocity_) return;
    // Upward: neither the distance nor a limit, and nothing for a body falling in the upper half.
    const wide k = wide(yvelocity_) * strength_ / mass;
    // Measured down from the top edge: in a rect 100 high, a target at 49 is in the upper half and
    // one at 50 is not.
    const long long above = (long long)target_y - rect_.y();
    diagnostics::out() << "DIST: " << above << "/" << rect_.h() << " " << *velocity_y << "\n";
    if (above < rect_.h() / 2 && *velocity_y > 0) {
        diagnostics::out() << "CANCEL\n";
        return;
    }
    *velocity_y = saturated(*velocity_y + k);
}

ksn::node_ptr rect_current_generator::write() const {
    ksn::node_ptr n(new ksn::node("current_generator"));
    n->set_attr("type", ksn::value("rect"));
    n->set_attr("rect", ksn::value(rect_.to_string()));
    set_int(*n, "xvelocity", xvelocity_);
    set_int(*n, "yvelocity", yvelocity_);
    set_int(*n, "strength", strength_);
    return n;
}
