/*
 * Draws one frame of a level: it moves the camera towards its target, sets up the matrices, has
 * the level draw itself, then lays flashes, status, title and achievement over it in screen
 * coordinates. The camera state lives in the caller's screen_position, in hundredths of a level
 * pixel, while the overlays are statics that the setters fill. Their counters run down only on
 * frames that are really drawn. The first call for a fresh position with a focus just places the
 * camera.
 */
#include "level/draw_scene.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/i18n.hpp"
#include "foundation/preferences.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/gui_section.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"

namespace {

// color is what the next drawn frame shows; delta is added to it after each drawing.
struct screen_flash {
    graphics::color_transform color;
    graphics::color_transform delta;
    int frames;
};

std::vector<screen_flash>& screen_flashes() {
    static std::vector<screen_flash>* flashes = new std::vector<screen_flash>;
    return *flashes;
}

std::string& scene_title() {
    static std::string* title = new std::string;
    return *title;
}

int scene_title_duration = 0;

achievement_ptr& displayed_achievement() {
    static achievement_ptr* a = new achievement_ptr;
    return *a;
}

int displayed_achievement_frames = 0;

// The easing divisors and offsets divide by the zoom: zero or huge zooms draw as the nearest
// usable one, whatever formulas stored.
int drawn_zoom(const level& lvl) {
    // At zoom 10 the easing divisors 30 / z and 10 / z are 3 and 1; at 11 the second would become
    // 0.
    return std::min(std::max(lvl.zoom_level(), 1), 10);
}

int squeeze_width(int flip_rotate) {
    // Width of one side bar, following a sine: 0 at a flip_rotate of 0, half the screen at 1000.
    // On 1280 pixels, 500 gives 452.
    return int((preferences::actual_screen_width() / 2) *
               std::sin(flip_rotate * 1.5707963267945 / 1000));
}

// A damped spring pulling the offset back to 0.
void decay_shake(int& offset, int& velocity) {
    // Offsets are hundredths of a pixel, so the spring stops once it is within half a pixel. An
    // offset of 300 at rest gets velocity -100 and is 200 one call later.
    if (std::abs(velocity) <= 49 && std::abs(offset) <= 49) {
        offset = 0;
        velocity = 0;
    } else if (offset != 0) {
        velocity = velocity - velocity / 15 - offset / 3;
    }
}

void update_camera(const level& lvl, screen_position& pos, const level_entity& focus) {
    const int sw = graphics::screen_width(), sh = graphics::screen_height();
    const int z = drawn_zoom(lvl);
    const rect& b = lvl.boundaries();

    pos.x += lvl.auto_move_camera().x * 100;
    pos.y += lvl.auto_move_camera().y * 100;

    // A level smaller than the screen is centred: with a screen 800 wide and a level from 0 to
    // 600, dx is 200 and both limits come to 300.
    const int dx = std::max(0, sw - b.w()), dy = std::max(0, sh - b.h());
    const int min_x = b.x() + sw / 2 - dx / 2, max_x = b.x2() - sw / 2 + dx / 2;
    const int min_y = b.y() + sh / 2 - dy / 2, max_y = b.y2() - sh / 2 + dy / 2;

    const int fx = focus.feet_x(), fy = focus.feet_y();
    int lx = 0, ly = 0;
    // The target runs ahead of a moving focus: 3 pixels sideways since the last call shift it by
    // 60. A stored (0, 0) counts as no earlier position, which keeps the first call from seeing a
    // huge jump.
    if (pos.focus_x != 0 || pos.focus_y != 0) {
        lx = (fx - pos.focus_x) * 20;
        ly = (fy - pos.focus_y) * 5;
    }
    pos.focus_x = fx;
    pos.focus_y = fy;

    int tx = fx + lx;
    // At zoom 1 the target lies a fifth of the screen above the feet: 120 pixels for a height of
    // 600.
    int ty = fy + focus.vertical_look() + ly + sh / (-5 * z);
    const std::vector<level_entity_ptr>& overrides = lvl.focus_override();
    if (!overrides.empty()) {
        // Overrides replace the focus, its lead and its vertical look by the middle of the box
        // around their feet.
        int left = overrides.front()->feet_x(), right = left;
        int top = overrides.front()->feet_y(), bottom = top;
        for (const level_entity_ptr& e : overrides) {
            left = std::min(left, e->feet_x());
            right = std::max(right, e->feet_x());
            top = std::min(top, e->feet_y());
            bottom = std::max(bottom, e->feet_y());
        }
        tx = (left + right) / 2;
        ty = (top + bottom) / 2 + sh / (-5 * z);
    }
    tx = std::min(std::max(tx, min_x), max_x);
    ty = std::min(std::max(ty, min_y), max_y);
    // Applied after the limits, so a locked screen may lie outside the boundaries.
    if (lvl.lock_screen()) {
        tx = lvl.lock_screen()->x;
        ty = lvl.lock_screen()->y;
    }
    // On a short screen the focus is shown higher, leaving the dialog the bottom of the screen.
    if (lvl.current_speech_dialog() && preferences::virtual_screen_height() <= 599) {
        ty += (600 - sh) / (2 * z);
        ty = std::min(ty, max_y);
    }

    // From the view's centre in pixels to its top-left corner in hundredths. At zoom 1 each call
    // then closes a thirtieth of the gap sideways and a tenth vertically; higher zooms close it
    // faster.
    const int cx = (tx - sw / 2) * 100, cy = (ty - sh / 2) * 100;
    if (pos.init) {
        pos.x += (cx - pos.x) / (30 / z);
        pos.y += (cy - pos.y) / (10 / z);
    } else {
        pos.x = cx;
        pos.y = cy;
        pos.init = true;
    }

    // The shake goes into the position itself, so the easing of later calls pulls it out again.
    pos.x += pos.shake_x_offset;
    pos.y += pos.shake_y_offset;
    pos.shake_x_offset += pos.shake_x_vel;
    pos.shake_y_offset += pos.shake_y_vel;
    decay_shake(pos.shake_x_offset, pos.shake_x_vel);
    decay_shake(pos.shake_y_offset, pos.shake_y_vel);

    const float t = float(z);
    // Snapping within one step keeps the zoom from swinging around its target; going from 1 to 2
    // takes about 34 calls.
    if (std::fabs(t - pos.zoom) < 0.03f) {
        pos.zoom = t;
    } else {
        pos.zoom += pos.zoom < t ? 0.03f : -0.03f;
    }
}

void draw_flashes(int sw, int sh) {
    std::vector<screen_flash>& flashes = screen_flashes();
    for (size_t i = 0; i < flashes.size();) {
        screen_flash& f = flashes[i];
        const graphics::color c = f.color.to_color();
        if (c.a() != 0) graphics::draw_rect(rect(0, 0, sw, sh), c);
        f.color = graphics::color_transform(f.color.r() + f.delta.r(), f.color.g() + f.delta.g(),
                                            f.color.b() + f.delta.b(), f.color.a() + f.delta.a());
        // After an erase, i already stands at the next flash. A frame count of 0 still gets one
        // turn.
        if (--f.frames <= 0) {
            flashes.erase(flashes.begin() + i);
        } else {
            ++i;
        }
    }
}

void draw_title(int sw, int sh) {
    if (scene_title_duration <= 0) return;
    // Full strength until 10 frames remain, then fading: with 5 left the text has alpha 127 and
    // its shadow 64.
    const int d = --scene_title_duration;
    const const_graphical_font_ptr font = graphical_font::get("default");
    FATAL_CHECK(font, "COULD NOT LOAD DEFAULT FONT");
    const rect size = font->dimensions(scene_title(), 2);
    const float f = d > 10 ? 1.0f : d / 10.0f;
    const int x = sw / 2 - size.w() / 2, y = sh / 2 - size.h() / 2;
    glColor4ub(0, 0, 0, d > 10 ? 128 : GLubyte(f * 128));
    font->draw(x + 2, y + 2, scene_title(), 2);
    glColor4ub(255, 255, 255, GLubyte(f * 255));
    font->draw(x, y, scene_title(), 2);
    glColor4ub(255, 255, 255, 255);
}

void draw_achievement(int sw) {
    if (!displayed_achievement() || displayed_achievement_frames <= 0) return;
    const int d = --displayed_achievement_frames;
    const const_gui_section_ptr left = gui_section::get("achievements_left");
    const const_gui_section_ptr right = gui_section::get("achievements_right");
    const const_gui_section_ptr main = gui_section::get("achievements_main");
    const const_graphical_font_ptr heading_font = graphical_font::get_required("white_outline");
    const const_graphical_font_ptr font = graphical_font::get_required("door_label");
    // A copy: tr hands back its argument when there is no translation.
    const std::string heading = i18n::tr("Achievement Unlocked!");
    const std::string& name = displayed_achievement()->name();
    const std::string description = "(" + displayed_achievement()->description() + ")";

    const int t = std::max({font->dimensions(name, 2).w(), font->dimensions(description, 2).w(),
                            heading_font->dimensions(heading, 2).w()}) +
                  8;
    const int l = left->area().w(), r = right->area().w();
    // The frame ends 16 pixels from the right edge: with sw 800, t 200 and l and r both 10, it
    // runs from 544 to 784.
    const int o = sw - t - 16 - 2 * l - 2 * r;
    const GLfloat u = d > 10 ? 1.0f : d / 10.0f;

    glColor4f(1, 1, 1, u);
    left->blit(o, 16, 2 * l, 2 * left->area().h());
    main->blit(o + 2 * l, 16, t, 2 * main->area().h());
    right->blit(o + 2 * l + t, 16, 2 * r, 2 * right->area().h());
    heading_font->draw(o + 2 * l, 6, heading, 2);
    font->draw(o + 2 * l, 40, name, 2);
    glColor4f(0, 1, 0, u);
    font->draw(o + 2 * l, 64, description, 2);
    glColor4f(1, 1, 1, 1);
}

void draw_squeeze_bars(int flip_rotate) {
    const int s = squeeze_width(flip_rotate);
    const int w = preferences::actual_screen_width(), h = preferences::actual_screen_height();
    glColor4ub(0, 0, 0, 255);
    // The bars have no texture coordinates, so that array must be off while they are drawn. The
    // viewport goes back to the full screen because draw_scene narrowed it.
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glViewport(0, 0, w, h);
    const GLshort bars[2][8] = {
        {0, 0, GLshort(s), 0, GLshort(s), GLshort(h), 0, GLshort(h)},
        {GLshort(w - s), 0, GLshort(w), 0, GLshort(w), GLshort(h), GLshort(w - s), GLshort(h)}};
    for (const auto& bar : bars) {
        glVertexPointer(2, GL_SHORT, 0, bar);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glColor4ub(255, 255, 255, 255);
}

}  // namespace

screen_position& last_draw_position() {
    static screen_position pos;
    return pos;
}

void draw_scene(const level& lvl, screen_position& pos, const level_entity* focus, bool do_draw) {
    if (!focus && lvl.player() && lvl.player()->is_human()) focus = lvl.player().get();
    // Saved before update_camera, so it is the position this call started from.
    last_draw_position() = pos;
    // Decided before update_camera can set init, so a fresh position's first call moves the camera
    // without drawing.
    const bool drawn = do_draw && pos.init;

    prepare_raster();
    glPushMatrix();
    const int rotation = lvl.camera_rotation();
    if (rotation != 0) glRotatef(rotation / 1000.0f, 0, 0, 1);
    if (pos.flip_rotate != 0) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        const int s = squeeze_width(pos.flip_rotate);
        glViewport(s, 0, preferences::actual_screen_width() - 2 * s,
                   preferences::actual_screen_height());
    }
    if (focus) update_camera(lvl, pos, *focus);
    if (!drawn) {
        glPopMatrix();
        return;
    }

    const int sw = graphics::screen_width(), sh = graphics::screen_height();
    int xs = (pos.x / 100) & preferences::draw_position_mask;
    int ys = (pos.y / 100) & preferences::draw_position_mask;
    if (pos.zoom > 1) {
        glScalef(pos.zoom, pos.zoom, 0);
        // Keeps the screen's centre in place.
        xs = int(xs + (sw / 2) * (1 - 1 / double(pos.zoom)));
        ys = int(ys + (sh / 2) * (1 - 1 / double(pos.zoom)));
    }
    glTranslatef(GLfloat(-xs), GLfloat(-ys), 0);
    lvl.draw_background(xs, ys, rotation);
    lvl.draw(xs, ys, sw, sh);
    graphics::clear_raster_distortion();
    // Restored here so that the overlays below do not move, zoom or rotate with the level.
    glPopMatrix();

    draw_flashes(sw, sh);
    if (get_level_hooks().draw_debug_console) get_level_hooks().draw_debug_console();
    lvl.draw_status();
    draw_title(sw, sh);
    draw_achievement(sw);
    if (pos.flip_rotate != 0) draw_squeeze_bars(pos.flip_rotate);
}

void set_scene_title(const std::string& text, int frames) {
    scene_title() = text.empty() ? std::string() : i18n::tr(text);
    scene_title_duration = frames;
}

void screen_color_flash(const graphics::color_transform& color,
                        const graphics::color_transform& delta, int frames) {
    screen_flashes().push_back(screen_flash{color, delta, frames});
}

void set_displayed_achievement(achievement_ptr a) {
    displayed_achievement() = a;
    displayed_achievement_frames = 250;
}

bool is_achievement_displayed() {
    // The pointer is kept after the time runs out, so the counter decides.
    return displayed_achievement() && displayed_achievement_frames > 0;
}

void draw_fps(const level& lvl, const performance_data& perf) {
    if (!preferences::debug()) return;
    const const_graphical_font_ptr font = graphical_font::get("door_label");
    if (!font) return;
    std::ostringstream s;
    // The shares come in tenths of a percent: 253 prints as 25%.
    s << perf.fps << "/" << perf.cycles_per_second << "fps; " << perf.draw / 10 << "% draw; "
      << perf.flip / 10 << "% flip; " << perf.process / 10 << "% process; " << perf.idle / 10
      << "% idle; " << lvl.get_active_chars().size() << " objects; " << perf.nevents << " events";
    rect r = font->draw(10, 60, s.str(), 2);

    // Starting at 1 leaves the network line out when no hook is set.
    int counters[6] = {1, 0, 0, 0, 0, 0};
    if (get_level_hooks().network_counters) get_level_hooks().network_counters(counters);
    if (counters[0] > 1) {
        std::ostringstream n;
        n << counters[1] << " packets received; " << counters[2] << " errors; " << counters[3]
          << " behind; " << counters[4] << " remote cycles " << counters[5] << " packet";
        r = font->draw(10, r.y2() + 5, n.str(), 2);
    }
    if (!perf.text.empty()) font->draw(10, r.y2() + 5, perf.text, 2);
}
