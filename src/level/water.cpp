/*
 * Keeps a level's water areas: reads and writes them, moves their waves, answers whether something
 * is submerged or carried by a current, and paints them. process finds an area's open surface
 * once, then renews its distortion and advances its waves on each call. begin_drawing registers
 * those distortions by raw pointer and draw unregisters them after painting. The two therefore
 * belong together, with no process call or change of the areas in between.
 */
#include "level/water.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>

#include "formula/formula.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/string_utils.hpp"
#include "graphics/raster.hpp"
#include "level/level.hpp"

namespace {

int add_current(const game_logic::const_formula_ptr& f, const level_entity& e) {
    // Null adds 0 and a decimal its integer part; another kind is a type error.
    return f ? f->execute(e).as_int() : 0;
}

// The evaluation budget of reading a water area's stored object.
const long long object_budget = 1000000;

game_logic::const_formula_ptr read_formula(const ksn::value& text) {
    return game_logic::formula::create_optional_formula(text);
}

// glBlendEquation belongs to OpenGL 1.4 and the imaging subset. Without them GLEW may leave its
// function pointer null, so draw_area asks here before calling it.
bool blend_equations_offered() {
    return GLEW_EXT_blend_equation_separate && (GLEW_ARB_imaging || GLEW_VERSION_1_4);
}

void draw_area(const water::area& a) {
    const GLfloat x = GLshort(a.rect_.x()), y = GLshort(a.rect_.y());
    const GLfloat w = GLshort(a.rect_.w()), h = GLshort(a.rect_.h());
    unsigned char c[4] = {a.color[0], a.color[1], a.color[2], a.color[3]};

    // Both factors are one, so source and scene enter whole: with subtraction, a scene value of
    // 200 and a colour of 50 leave 150.
    glBlendFunc(GL_ONE, GL_ONE);
    const bool equations = blend_equations_offered();
    if (equations) {
        // The body subtracts its colour from the scene.
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    } else {
        // Without subtraction, a faint tint of the complementary colour.
        const int m = std::max({c[0], c[1], c[2]});
        // The strongest channel ends at 0 and the others gain: 100, 40, 0 becomes 0, 7, 12, which
        // is then added to the scene.
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<unsigned char>((m - c[i]) / 8);
    }
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4ub(c[0], c[1], c[2], c[3]);
    const GLfloat body[] = {x, y, x + w, y, x, y + 100, x + w, y + 100, x, y + h, x + w, y + h};
    glVertexPointer(2, GL_FLOAT, 0, body);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);

    // The highlight lines fade through their alpha, so they need plain addition and ordinary alpha
    // blending in place of the body's settings.
    if (equations) glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(2);
    glEnableClientState(GL_COLOR_ARRAY);
    // The highlight fades in over 20 pixels before an open stretch and out over 20 after it.
    static const GLubyte white[] = {255, 255, 255, 0,   255, 255, 255, 255,
                                    255, 255, 255, 255, 255, 255, 255, 0};
    static const GLubyte foam[] = {0, 230, 200, 0,   0, 230, 200, 128,
                                   0, 230, 200, 128, 0, 230, 200, 0};
    for (const std::pair<int, int>& s : a.surface_segments) {
        const GLfloat x1 = GLfloat(s.first), x2 = GLfloat(s.second);
        const GLfloat top[] = {x1 - 20, y, x1, y, x2, y, x2 + 20, y};
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, white);
        glVertexPointer(2, GL_FLOAT, 0, top);
        glDrawArrays(GL_LINE_STRIP, 0, 4);
        const GLfloat below[] = {x1 - 20, y + 2, x1, y + 2, x2, y + 2, x2 + 20, y + 2};
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, foam);
        glVertexPointer(2, GL_FLOAT, 0, below);
        glDrawArrays(GL_LINE_STRIP, 0, 4);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    // Drawing with a colour array leaves the current colour undefined, so it is set again for
    // whatever is drawn next.
    glColor4ub(255, 255, 255, 255);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

}  // namespace

// The distortion starts with an empty rectangle, so begin_drawing has an object to register even
// before the first process. c must point to four bytes.
water::area::area(const rect& r, const unsigned char c[4], const variant& obj)
    : rect_(r), distortion(new graphics::water_distortion(0, rect())), obj(obj) {
    std::copy(c, c + 4, color);
}

water::water() : zorder_(15) {}

water::water(ksn::const_node_ptr node)
    : zorder_(node->has_attr("zorder")
                  ? int(std::strtol(node->attr("zorder").str().c_str(), nullptr, 10))
                  : 15),
      current_x_formula_(read_formula(node->attr("current_x_formula"))),
      current_y_formula_(read_formula(node->attr("current_y_formula"))) {
    for (auto it = node->begin_child("area"); it != node->end_child("area"); ++it) {
        const ksn::node& a = *it->second;
        const std::vector<std::string> items = util::split(a.attr("color").str());
        unsigned char color[4] = {0, 0, 0, 0};
        // Missing parts stay 0 and surplus ones are ignored: "10,20" gives 10, 20, 0, 0. Text that
        // is no number reads as 0.
        for (std::size_t i = 0; i < 4 && i < items.size(); ++i)
            color[i] = static_cast<unsigned char>(std::strtol(items[i].c_str(), nullptr, 10));
        std::string failure;
        const variant obj =
            game_logic::read_stored_value(a.attr("object").str(), object_budget, &failure);
        if (!failure.empty()) {
            diagnostics::out() << "ERROR: THE WATER AREA OBJECT '" << a.attr("object").str()
                               << "' FAILS (" << failure << "); IT READS "
                               << (obj.is_null() ? "NULL" : "AS ITS TEXT") << "\n";
        }
        add_area(rect(a.attr("rect").str()), color, obj);
    }
}

// The counterpart of the reading constructor. Waves and surface segments are left out: segments
// are found again by process, and waves last only for the run.
ksn::node_ptr water::write() const {
    ksn::node_ptr node(new ksn::node("water"));
    node->set_attr("zorder", std::to_string(zorder_));
    // A level saved with currents keeps them.
    if (current_x_formula_) node->set_attr("current_x_formula", current_x_formula_->str());
    if (current_y_formula_) node->set_attr("current_y_formula", current_y_formula_->str());
    for (const area& a : areas_) {
        ksn::node_ptr child(new ksn::node("area"));
        child->set_attr("rect", a.rect_.to_string());
        child->set_attr("color", std::to_string(a.color[0]) + "," + std::to_string(a.color[1]) +
                                     "," + std::to_string(a.color[2]) + "," +
                                     std::to_string(a.color[3]));
        std::string obj;
        a.obj.serialize_to_string(obj);
        child->set_attr("object", obj);
        node->add_child(child);
    }
    return node;
}

void water::add_area(const rect& r, const unsigned char color[4], const variant& obj) {
    areas_.emplace_back(r, color, obj);
}

void water::delete_area(const rect& r) {
    areas_.erase(std::remove_if(areas_.begin(), areas_.end(),
                                [&r](const area& a) {
                                    return a.rect_.x() == r.x() && a.rect_.y() == r.y() &&
                                           a.rect_.w() == r.w() && a.rect_.h() == r.h();
                                }),
                 areas_.end());
}

void water::add_wave(const point& p, double xvelocity, double height, double length,
                     double delta_height, double delta_length) {
    for (area& a : areas_) {
        if (!point_in_rect(p, a.rect_)) continue;
        // A wave travels within the open stretch it starts on. If no stretch holds p.x, or process
        // has not found the stretches yet, it gets the whole width of the area.
        std::pair<int, int> bounds(a.rect_.x(), a.rect_.x2());
        for (const std::pair<int, int>& s : a.surface_segments) {
            if (s.first <= p.x && p.x <= s.second) {
                bounds = s;
                break;
            }
        }
        a.waves.push_back({double(p.x), xvelocity, height, length, delta_height, delta_length,
                           bounds.first, bounds.second});
        return;
    }
}

bool water::is_underwater(const rect& r, rect* area_rect, variant* obj) const {
    // One point decides: the middle of the width, 20 above the bottom edge. A rectangle from (0,
    // 100) to (40, 160) is tested at (20, 140), so feet just touching the water do not count.
    const point p((r.x() + r.x2()) / 2, r.y2() - 20);
    for (const area& a : areas_) {
        if (!point_in_rect(p, a.rect_)) continue;
        if (area_rect) *area_rect = a.rect_;
        if (obj) *obj = a.obj;
        return true;
    }
    return false;
}

void water::get_current(const level_entity& e, int* velocity_x, int* velocity_y) const {
    if (velocity_x && current_x_formula_) *velocity_x += add_current(current_x_formula_, e);
    if (velocity_y && current_y_formula_) *velocity_y += add_current(current_y_formula_, e);
}

void water::process(const level& lvl) {
    for (area& a : areas_) {
        // The surface is scanned once, so ground that changes later does not alter it. With x from
        // 0 to 100 and solid columns 40 to 49, the stretches are 0 to 40 and 50 to 99. An opening
        // in the last column alone gives none.
        if (!a.surface_computed) {
            a.surface_computed = true;
            const int y = a.rect_.y();
            int start = -1;
            for (int i = a.rect_.x(); i < a.rect_.x2(); ++i) {
                const bool last = i == a.rect_.x2() - 1;
                if (lvl.solid(i, y)) {
                    if (start >= 0) a.surface_segments.emplace_back(start, i);
                    start = -1;
                } else if (start < 0 && !last) {
                    start = i;
                } else if (start >= 0 && last) {
                    a.surface_segments.emplace_back(start, i);
                }
            }
        }
        // The old distortion is destroyed here, so it must no longer be registered with the raster
        // code; draw has to have removed it first.
        a.distortion.reset(new graphics::water_distortion(lvl.cycle(), a.rect_));
        for (wave& w : a.waves) {
            // Height shrinks by 0.4 percent per call, so a wave of height 10 falls to the limit of
            // 0.5 and is erased after about 750 calls.
            w.height *= 0.996;
            w.xpos += w.xvelocity;
            w.length += w.delta_length;
            // The velocity's sign is tested too, so a wave still beyond the edge but already
            // heading back is not turned round again.
            if (w.xpos < w.left && w.xvelocity < 0) w.xvelocity = -w.xvelocity;
            if (w.xpos > w.right && w.xvelocity > 0) w.xvelocity = -w.xvelocity;
        }
        a.waves.erase(
            std::remove_if(a.waves.begin(), a.waves.end(),
                           [](const wave& w) { return w.height <= 0.5 || w.length <= 0; }),
            a.waves.end());
    }
}

void water::begin_drawing() {
    for (area& a : areas_)
        graphics::add_raster_distortion(a.distortion.get());
}

bool water::draw(int, int, int, int) {
    // The highlight's fade needs colours blended between vertices; flat shading would give each
    // line segment a single alpha.
    glShadeModel(GL_SMOOTH);
    for (const area& a : areas_)
        draw_area(a);
    for (area& a : areas_)
        graphics::remove_raster_distortion(a.distortion.get());
    glShadeModel(GL_FLAT);
    return !areas_.empty();
}
