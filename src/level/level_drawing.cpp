// How a level puts itself on the screen: its background, tile layers interleaved with characters
// and water by zorder, editor highlights, the debug view of solidity, foreground layers and the
// lighting pass of dark levels.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "formula/formula.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "graphics/texture_frame_buffer.hpp"
#include "level/background.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/water.hpp"

namespace {

// Swings between 0 and 1 as the alpha of the editor highlights: 0.5 when the counter is 0, then
// one full swing about every 31 draws (10 pi).
GLfloat pulse() {
    return GLfloat(0.5 * std::sin(level_draw_counter / 5.0) + 0.5);
}

bool collides_with_level(const level& lvl, const level_entity& e) {
    const auto collides = get_level_hooks().entity_collides_with_level;
    return collides && collides(lvl, e);
}

}  // namespace

// An inline node wins over an id, and with neither background_ is left alone. A failed load by id
// is only reported, so the level goes on with whatever background_ held before.
void level::build_background() {
    if (background_node_) {
        background_.reset(new background(background_node_, background_palette_));
        background_->set_offset(background_offset_);
    } else if (!background_id_.empty()) {
        try {
            background_ = background::get(background_id_, background_palette_)
                              ->clone_with_offset(background_offset_);
        } catch (const background::error& e) {
            diagnostics::out() << "ERROR: IN LEVEL " << id_ << " THE KEY \"background\" "
                               << e.message << "\n";
        }
    }
}

void level::set_background_by_id(const std::string& id) {
    background_id_ = id;
    // build_background prefers the node, so it has to go for the id to count.
    background_node_.reset();
    // Dropped before building, so that an id that fails to load leaves no background rather than
    // the previous one.
    background_.reset();
    build_background();
}

void draw_entity_in_level(const level_entity& e, int x, int y, bool editor) {
    const int* scale = e.position_scale();
    if (scale) {
        glPushMatrix();
        // The scale is in thousandths: 1000 gives no shift, while x = 200 with a scale of 500
        // gives 200 * -500 / 1000 = -100.
        glTranslatef(GLfloat(x * (scale[0] - 1000) / 1000), GLfloat(y * (scale[1] - 1000) / 1000),
                     0);
    }
    e.draw();
    if (editor) e.draw_label_and_group();
    if (scale) glPopMatrix();
}

void level::draw(int x, int y, int w, int h) const {
    ++level_draw_counter;
    const int start_x = x, start_y = y, start_w = w, start_h = h;
    // Widened to the left and top only, the far edges staying put: a tile that starts off the
    // screen may still reach into it.
    x -= widest_tile_;
    y -= highest_tile_;
    w += widest_tile_;
    h += highest_tile_;

    std::vector<level_entity_ptr> sorted;
    if (editor_) {
        sorted = chars_;
        std::sort(sorted.begin(), sorted.end(), zorder_compare);
    }
    // The editor shows every character, sorted in a copy so that the level's own order is kept. In
    // play the active list serves as it is, already sorted by do_processing with the same
    // comparison.
    const std::vector<level_entity_ptr>& chars = editor_ ? sorted : active_chars_;

    // Starts true without water, which keeps the null pointer from being used below.
    bool water_drawn = !water_;
    size_t next_char = 0;
    for (const int layer : layers_) {
        if (!water_drawn && water_->zorder() < layer) {
            water_->draw(x, y, w, h);
            water_drawn = true;
        }
        // One pass over the characters suffices because both they and the layers come in ascending
        // zorder. With layers 0 and 10, a character of zorder 10 is drawn after layer 0 and before
        // layer 10, so beneath the tiles of its own zorder.
        for (; next_char < chars.size() && chars[next_char]->zorder() <= layer; ++next_char)
            draw_entity_in_level(*chars[next_char], x, y, editor_);
        draw_layer(layer, x, y, w, h);
    }
    // No layer lies above the water, or there are no layers at all; the characters still left
    // follow it.
    if (!water_drawn) water_->draw(x, y, w, h);
    for (; next_char < chars.size(); ++next_char)
        draw_entity_in_level(*chars[next_char], x, y, editor_);

    if (editor_) {
        // Additive blending: characters that collide with the level are drawn a second time in
        // red, brightened by the pulse. Colour and blending must be put back afterwards, or later
        // drawing would inherit them.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4f(1, 0, 0, pulse());
        for (const level_entity_ptr& c : chars_) {
            if (collides_with_level(*this, *c)) c->draw();
        }
        glColor4f(1, 1, 1, 1);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    if (editor_highlight_ || !editor_selection_.empty()) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4f(1, 1, 1, pulse());
        if (editor_highlight_) editor_highlight_->draw();
        for (const level_entity_ptr& c : editor_selection_)
            c->draw();
        glColor4f(1, 1, 1, 1);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    draw_debug_solid(x, y, w, h);
    // The foreground and the darkness cover the screen itself, hence the rectangle from before the
    // widening for tiles.
    if (background_) background_->draw_foreground(start_x, start_y, 0, cycle_);
    draw_darkness(start_x, start_y, start_w, start_h);
}

void level::draw_background(int x, int y, int rotation) const {
    if (!show_background_) return;
    if (water_) water_->begin_drawing();
    for (const level_entity_ptr& c : active_chars_)
        c->setup_drawing();
    if (!background_) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    rect screen(x, y, graphics::screen_width(), graphics::screen_height());
    opaque_areas_.clear();
    for (const rect& r : opaque_rects_) {
        if (!rects_intersect(r, screen)) continue;
        const rect a = intersection_rect(r, screen);
        // An opaque area across the full width or height can be cut off the screen rectangle. On
        // an 800x600 screen, one over the lowest 200 rows leaves a single piece of 800x400, and
        // later areas are tested against that. One across the middle leaves two pieces, which no
        // single rectangle can hold, so it goes on the list instead.
        if (a.w() == screen.w() || a.h() == screen.h()) {
            rect pieces[4];
            const int n = rect_difference(screen, a, pieces);
            FATAL_CHECK(n <= 2, "TOO MANY RESULTS " << n << " IN " << screen << " - " << a);
            // Opaque areas hide all that was left, so no background would be seen.
            if (n == 0) return;
            if (n == 1) {
                screen = pieces[0];
            } else {
                opaque_areas_.push_back(a);
            }
        } else if (a.w() * a.h() >= 8192) {
            // Smaller areas are not listed; 128x64 is just large enough.
            opaque_areas_.push_back(a);
        }
    }
    background_->draw(x, y, screen, opaque_areas_, rotation, cycle_);
}

void level::draw_darkness(int x, int y, int w, int h) const {
    if (!dark_ || editor_ || texture_frame_buffer::unsupported()) return;
    lights_.clear();
    for (const level_entity_ptr& c : active_chars_) {
        const std::vector<light_ptr>& l = c->lights();
        lights_.insert(lights_.end(), l.begin(), l.end());
    }
    const unsigned char dark[4] = {static_cast<unsigned char>(dark_color_.r() & 0xff),
                                   static_cast<unsigned char>(dark_color_.g() & 0xff),
                                   static_cast<unsigned char>(dark_color_.b() & 0xff),
                                   static_cast<unsigned char>(dark_color_.a() & 0xff)};

    // Lights add to the dark colour and to each other, so overlapping ones grow brighter whatever
    // their order.
    glBlendFunc(GL_ONE, GL_ONE);
    {
        // The inner block ends the scope before the buffer is used as a texture.
        texture_frame_buffer::render_scope scope;
        glClearColor(dark_color_.r() / 255.0f, dark_color_.g() / 255.0f, dark_color_.b() / 255.0f,
                     dark_color_.a() / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        for (const light_ptr& l : lights_)
            l->draw(rect(x, y, w, h), dark);
    }

    texture_frame_buffer::set_as_current_texture();
    const GLfloat fx = GLfloat(x), fy = GLfloat(y), fw = GLfloat(w), fh = GLfloat(h);
    // A strip in the order bottom left, top left, bottom right, top right; the texture coordinates
    // below follow the same order.
    const GLfloat vertices[] = {fx, fy + fh, fx, fy, fx + fw, fy + fh, fx + fw, fy};
    static const GLfloat straight[] = {0, 0, 0, 1, 1, 0, 1, 1};
    static const GLfloat rotated[] = {0, 1, 1, 1, 0, 0, 1, 0};
    // The buffer's alpha says how much of the scene stays: 1 keeps it unchanged, 0 replaces it
    // with the buffer's colour, and 0.25 mixes a quarter of the scene with three quarters of the
    // buffer.
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, preferences::screen_rotated() ? rotated : straight);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Whatever binds next binds afresh.
    graphics::texture::set_current_texture(0);
}

void level::draw_debug_solid(int x, int y, int w, int h) const {
    if (!preferences::show_debug_hitboxes()) return;
    std::vector<GLshort> points;
    // Division truncates toward zero, so the margin also covers negative positions: x = -40 lies
    // in cell -2, and the loop starts at -40 / 32 - 2 = -3.
    const int cx0 = x / 32 - 2, cy0 = y / 32 - 2;
    for (int cx = cx0; cx <= cx0 + w / 32 + 3; ++cx) {
        for (int cy = cy0; cy <= cy0 + h / 32 + 3; ++cy) {
            const level_solid_grid::cell* c = solid_.find(cx, cy);
            if (!c) continue;
            const graphics::color color = c->damage != 0 ? graphics::color(255, 0, 0, 196)
                                                         : graphics::color(255, 255, 255, 196);
            // A full cell is drawn as one square without looking at its bits.
            if (c->all_solid) {
                graphics::draw_rect(rect(32 * cx, 32 * cy, 32, 32), color);
                continue;
            }
            points.clear();
            for (int py = 0; py < 32; ++py) {
                for (int px = 0; px < 32; ++px) {
                    // Bits run row by row: the pixel at column 5 of row 2 is bit 5 + 32 * 2 = 69.
                    if (!c->bits.test(px + 32 * py)) continue;
                    points.push_back(GLshort(32 * cx + 1 + px));
                    points.push_back(GLshort(32 * cy + 1 + py));
                }
            }
            if (points.empty()) continue;
            // The points carry no texture coordinates and take the plain colour, so texturing is
            // off just for them.
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glPointSize(1);
            color.set_as_current_color();
            glVertexPointer(2, GL_SHORT, 0, points.data());
            glDrawArrays(GL_POINTS, 0, GLsizei(points.size() / 2));
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnable(GL_TEXTURE_2D);
        }
    }
    // Back to white, so that what is drawn next is not tinted.
    glColor4ub(255, 255, 255, 255);
}

void level::draw_status() const {
    // The on-screen controls that follow the HUD are drawn on no platform this runs on.
    if (gui_algorithm_) gui_algorithm_->draw(*this);
    // Only the top of the stack is shown, the same dialog that process() advances.
    if (!speech_dialogs_.empty()) speech_dialogs_.back()->draw();
}

int level::camera_rotation() const {
    if (!camera_rotation_) return 0;
    const variant v = camera_rotation_->execute(*this);
    if (v.is_null()) return 0;
    // A decimal's raw value is divided by 1000, dropping the remainder; an integer result is
    // returned as it is.
    if (v.is_decimal()) return v.as_decimal().value() / 1000;
    if (!v.is_int()) v.must_be(variant::TYPE_INT);
    return v.as_int();
}
