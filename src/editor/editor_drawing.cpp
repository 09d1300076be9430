// One frame of the editor: the level at its zoom and what the tools need on top of it.
#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>

#include "editor/editor.hpp"
#include "gui/input.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/editor_drags.hpp"
#include "editor/editor_layers_dialog.hpp"
#include "editor/editor_menu_dialog.hpp"
#include "editor/editor_mode_dialog.hpp"
#include "editor/property_editor_dialog.hpp"
#include "editor/segment_editor_dialog.hpp"
#include "formula/variant.hpp"
#include "foundation/diagnostics.hpp"
#include "graphics/font.hpp"
#include "graphics/frame.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/widget.hpp"
#include "runtime/debug_console.hpp"

namespace {

bool draw_grid_lines = true;
bool draw_stats_overlay = false;

// Collects lines so that many go out in one draw call. Each line adds two vertices, 4 coordinates
// and 8 colour values, and the two arrays must stay in step. The caller turns texturing and the
// texture coordinate array off first, because the batch supplies no texture coordinates.
struct line_batch {
    std::vector<GLfloat> vertices;
    std::vector<GLfloat> colors;
    void add(int x1, int y1, int x2, int y2, const SDL_Color& c, int alpha) {
        vertices.insert(vertices.end(), {GLfloat(x1), GLfloat(y1), GLfloat(x2), GLfloat(y2)});
        for (int i = 0; i < 2; ++i)
            colors.insert(colors.end(),
                          {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha / 255.0f});
    }
    void draw() const {
        if (vertices.empty()) return;
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices.data());
        glColorPointer(4, GL_FLOAT, 0, colors.data());
        // The count is in vertices, not lines or floats: three lines are 12 coordinates, hence 6
        // vertices.
        glDrawArrays(GL_LINES, 0, GLsizei(vertices.size() / 2));
        glDisableClientState(GL_COLOR_ARRAY);
        // OpenGL leaves the current colour undefined after drawing from a colour array, so it is
        // set back to white for whatever is drawn next.
        glColor4f(1, 1, 1, 1);
    }
};

const SDL_Color white = {255, 255, 255, 255};
const SDL_Color yellow = {255, 255, 0, 255};
const SDL_Color red = {255, 0, 0, 255};

// Segments labelled in one frame: only those in view are, so that tiny segments cannot make a
// frame render thousands of labels.
const int max_segment_labels = 256;

// A level variable read as a whole number: absent 0, a decimal truncated; anything else is
// shown as it is.
}  // namespace

using namespace editor_drags;

void toggle_show_stats() {
    draw_stats_overlay = !draw_stats_overlay;
}

void toggle_show_grid() {
    draw_grid_lines = !draw_grid_lines;
}

bool showing_stats() {
    return draw_stats_overlay;
}

bool showing_grid() {
    return draw_grid_lines;
}

void editor::draw() const {
    draw_frame();
    SDL_GL_SwapBuffers();
}

void editor::draw_frame() const {
    int mousex = 0, mousey = 0;
    get_editor_mouse_state(&mousex, &mousey);
    const bool exact = (input::get_mod_state() & KMOD_CTRL) != 0;
    // The mouse in level pixels: with the camera at 100 and zoom 2, screen x 50 is level x 200.
    // The tool previews and edge tests below all use this point.
    const int mx = xpos_ + mousex * zoom_, my = ypos_ + mousey * zoom_;
    const int sw = graphics::screen_width(), sh = graphics::screen_height();
    prepare_raster();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    glPushMatrix();
    // The transforms apply to a vertex in reverse order: the camera is subtracted first, then the
    // result is divided by the zoom. The sx and sy helpers below do the same by hand.
    glScalef(1.0f / zoom_, 1.0f / zoom_, 0);
    glTranslatef(GLfloat(-xpos_), GLfloat(-ypos_), 0);
    if (zoom_ == 1) lvl_->draw_background(xpos_, ypos_, 0);
    // The area passed is in level pixels: at zoom 2, a screen 800 wide shows 1600 of them.
    lvl_->draw(xpos_, ypos_, sw * zoom_, sh * zoom_);

    const rect& b = lvl_->boundaries();
    const graphics::texture prev = font::render_text(
        lvl_->previous_level().empty() ? "(no previous level)" : "To " + lvl_->previous_level(),
        graphics::color_black(), 24);
    const graphics::texture next = font::render_text(
        lvl_->next_level().empty() ? "(no next level)" : "To " + lvl_->next_level(),
        graphics::color_black(), 24);
    // Subtracting the width makes the caption end exactly at the level's left edge; the other one
    // starts at the right edge, so both stand outside the level.
    graphics::blit_texture(prev, b.x() - prev.width(), ypos_ + sh / 2);
    graphics::blit_texture(next, b.x2(), ypos_ + sh / 2);

    if (get_tool() == TOOL_ADD_OBJECT && !lvl_->editor_highlight()) {
        if (const entity_ptr e = object_at_anchor(mx, my, exact)) {
            // The preview is drawn at half opacity, and the colour is set back afterwards, or
            // everything drawn after it would be see-through too.
            glColor4f(1, 1, 1, 0.5f);
            e->current_frame().draw(e->x(), e->y(), face_right_, false, 0, 0);
            glColor4f(1, 1, 1, 1);
        }
    }
    if (drawing_rect_) {
        // The drag may run in any direction from the anchor, so the corners are sorted first.
        const rect r = rect::from_coordinates(std::min(anchorx_, mx), std::min(anchory_, my),
                                              std::max(anchorx_, mx), std::max(anchory_, my));
        graphics::draw_hollow_rect(r.sdl_rect(), white, 255);
    }
    draw_guide_lines(mx, my);
    if (draw_stats_overlay) stats::draw_prepared();
    // From here on coordinates are screen pixels, which keeps labels and dialogs the same size at
    // every zoom.
    glPopMatrix();

    // The boundaries as the grabbed edges would leave them; the segment labels follow them.
    const rect dragged = modify_boundaries_rect(b, mx, my);
    // Segment difficulties, only for the segments in view.
    const int segw = lvl_->segment_width() ? lvl_->segment_width() : b.w();
    // A level divided in one direction only is treated as a single segment across the whole
    // boundary in the other.
    const int segh = lvl_->segment_height() ? lvl_->segment_height() : b.h();
    if ((lvl_->segment_width() > 0 || lvl_->segment_height() > 0) && segw > 0 && segh > 0) {
        // Rounded up, so a partial last segment counts as a column: a width of 1000 with segments
        // of 320 gives 4. Adding in long long keeps a huge segment size from overflowing.
        const int columns = int((dragged.w() + (long long)segw - 1) / segw);
        int labels = 0;
        for (long long y = dragged.y(), row = 0; y < dragged.y2() && labels < max_segment_labels;
             y += segh, ++row) {
            for (long long x = dragged.x(), col = 0; x < dragged.x2() && labels < max_segment_labels;
                 x += segw, ++col) {
                // The caption stands 20 pixels above the top of its segment, which is why the test
                // below still accepts segments whose bottom is just above the screen.
                const int sx = int((x - xpos_) / zoom_), sy = int(y / zoom_ - ypos_ / zoom_ - 20);
                // Segments out of view are passed over without being counted, so the limit is used
                // up only by labels really drawn.
                if (sx + segw / zoom_ < 0 || sx > sw || sy + segh / zoom_ < -20 || sy > sh) continue;
                // Segments are numbered row by row: with 4 columns, row 1 and column 2 is segment
                // 6. The difficulty variable is looked up by this number.
                const int segment = int(row * columns + col);
                const auto found =
                    lvl_->vars().find(editor_dialogs::segment_difficulty_variable(segment));
                // A segment without a variable gets a null variant, and segment_difficulty_text
                // still supplies its caption.
                const variant d = found == lvl_->vars().end() ? variant() : found->second;
                graphics::blit_texture(
                    font::render_text(
                        "Difficulty: " + editor_dialogs::segment_difficulty_text(d), white, 14),
                    sx, sy);
                ++labels;
            }
        }
    }

    // Lines and fills from here down to the matching enable calls carry no texture coordinates, so
    // both states must be off for all of them.
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (draw_grid_lines) {
        line_batch grid;
        // Grid lines stay 32 level pixels apart, which is 16 on screen at zoom 2. The zoom must
        // not exceed 32: beyond that the step would be 0 and the loops would never advance.
        const int step = 32 / zoom_;
        // Starts left of the screen on a grid line: with the camera at 100 and zoom 1, the first
        // line is at -36, which is level x 64. The extra 32 matters for a negative camera, whose
        // remainder is negative: -10 gives 10 - 32 = -22, level x -32.
        for (int x = -((xpos_ / zoom_) % 32) - 32; x < sw; x += step)
            grid.add(x, 0, x, sh, white, 64);
        for (int y = -((ypos_ / zoom_) % 32) - 32; y < sh; y += step)
            grid.add(0, y, sw, y, white, 64);
        grid.draw();
    }
    line_batch edges;
    auto sx = [this](int x) { return (x - xpos_) / zoom_; };
    auto sy = [this](int y) { return (y - ypos_) / zoom_; };
    // An edge turns yellow while it is held and also while the mouse is near enough to grab it.
    auto edge_color = [&](bool grabbed, bool near) { return grabbed || near ? yellow : white; };
    const rect& r = dragged;
    edges.add(sx(r.x()), sy(r.y()), sx(r.x2()), sy(r.y()),
              edge_color(resizing_top_level_edge, is_near_rect_top_edge(r, mx, my, zoom_)), 255);
    edges.add(sx(r.x()), sy(r.y()), sx(r.x()), sy(r.y2()),
              edge_color(resizing_left_level_edge, is_near_rect_left_edge(r, mx, my, zoom_)), 255);
    edges.add(sx(r.x2()), sy(r.y()), sx(r.x2()), sy(r.y2()),
              edge_color(resizing_right_level_edge, is_near_rect_right_edge(r, mx, my, zoom_)),
              255);
    edges.add(sx(r.x()), sy(r.y2()), sx(r.x2()), sy(r.y2()),
              edge_color(resizing_bottom_level_edge, is_near_rect_bottom_edge(r, mx, my, zoom_)),
              255);
    // Dividers only where the screen shows them, so that narrow segments cost nothing off it.
    auto first_divider = [](long long from, long long step, long long view) {
        // Finds the first divider at or after the view's edge by rounding up: from 0 in steps of
        // 320, a view starting at 700 gives 3, so 960. Divider 0 would be the boundary itself, so
        // the count starts at 1.
        const long long k = view > from ? (view - from + step - 1) / step : 1;
        return from + step * std::max(1LL, k);
    };
    // The raw sizes are used here, not segw and segh, so a direction without segments gets no
    // dividers. The loops stop before the far boundary, which is already drawn as an edge.
    const long long segment_w = lvl_->segment_width(), segment_h = lvl_->segment_height();
    if (segment_w > 0)
        for (long long x = first_divider(r.x(), segment_w, xpos_);
             x < r.x2() && x <= xpos_ + (long long)sw * zoom_; x += segment_w)
            edges.add(sx(int(x)), sy(r.y()), sx(int(x)), sy(r.y2()), white, 255);
    if (segment_h > 0)
        for (long long y = first_divider(r.y(), segment_h, ypos_);
             y < r.y2() && y <= ypos_ + (long long)sh * zoom_; y += segment_h)
            edges.add(sx(r.x()), sy(int(y)), sx(r.x2()), sy(int(y)), white, 255);
    edges.draw();
    draw_selection(0, 0);
    if (dragging_) {
        // Where the release would put the selection.
        const int dx = (mx - anchorx_) / 32, dy = (my - anchory_) / 32;
        // With no offset the outline would only be drawn a second time over the one above.
        if (dx != 0 || dy != 0) {
            diagnostics::out() << "DRAW DIFF: " << dx << "," << dy << "\n";
            draw_selection(dx * 32, dy * 32);
        }
    }
    if (get_tool() == TOOL_SEGMENTS && selected_segment_ >= 0) {
        auto fill_segment = [&](int segment, const SDL_Color& color) {
            // A direction without segments has size 0 and adds no offset: segment 3 of width 320
            // and height 0 starts 960 to the right, at the level's top, and fills its full height.
            const rect r(b.x() + segment * lvl_->segment_width(),
                         b.y() + segment * lvl_->segment_height(), segw, segh);
            SDL_Rect s = {Sint16(sx(r.x())), Sint16(sy(r.y())), Uint16(r.w() / zoom_),
                          Uint16(r.h() / zoom_)};
            graphics::draw_rect(s, color, 64);
        };
        fill_segment(selected_segment_, yellow);
        // The segments that may follow it, as many as there are labels at most.
        const auto after = lvl_->vars().find("segments_after_" + std::to_string(selected_segment_));
        if (after != lvl_->vars().end() && after->second.is_list()) {
            const size_t n = std::min(after->second.num_elements(), size_t(max_segment_labels));
            for (size_t i = 0; i < n; ++i) {
                int segment = 0;
                // Entries that do not convert to a segment number are left unpainted.
                if (editor_dialogs::segment_difficulty_number(after->second[i], &segment))
                    fill_segment(segment, red);
            }
        }
    }
    // Text and dialogs are textured, so both states must be back on before the first of them.
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);

    glColor4f(1, 1, 1, 1);
    graphics::blit_texture(
        font::render_text(std::to_string(mx) + "," + std::to_string(my), white, 14), 10, 60);
    // Drawn in stacking order, with tooltips and the debug console on top. The current dialog and
    // the layers dialog may be null; the menu and mode dialogs must exist before any frame is
    // drawn.
    if (current_dialog_) current_dialog_->draw();
    if (layers_dialog_) layers_dialog_->draw();
    editor_menu_dialog_->draw();
    editor_mode_dialog_->draw();
    gui::draw_tooltip();
    debug_console::draw();
}

void editor::draw_selection(int ox, int oy) const {
    if (tile_selection_.empty()) return;
    // Eight bits on and eight off, shifted by one every 40 ms, so the dashes travel and repeat
    // after 640 ms. Bits pushed past the sixteenth are folded back in: a shift of 12 gives
    // 0xff000, which becomes 0xf00f.
    const unsigned p = 255u << ((SDL_GetTicks() / 40) % 16);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, GLushort((p | (p >> 16)) & 0xffff));
    auto selected = [this](int x, int y) { return selection_holds(x, y); };
    line_batch lines;
    const int t = 32 / zoom_;
    // Only sides without a selected neighbour are drawn, so two adjacent cells get 6 sides and no
    // line between them. The sides run clockwise, which makes the dashes travel the same way all
    // round the outline.
    for (const point& c : tile_selection_) {
        const int x = ox / zoom_ + c.x * t - xpos_ / zoom_;
        const int y = oy / zoom_ + c.y * t - ypos_ / zoom_;
        if (!selected(c.x, c.y - 1)) lines.add(x, y, x + t, y, white, 255);
        if (!selected(c.x, c.y + 1)) lines.add(x + t, y + t, x, y + t, white, 255);
        if (!selected(c.x - 1, c.y)) lines.add(x, y + t, x, y, white, 255);
        if (!selected(c.x + 1, c.y)) lines.add(x + t, y, x + t, y + t, white, 255);
    }
    lines.draw();
    // Stippling is global OpenGL state; left on, it would break up lines drawn later.
    glDisable(GL_LINE_STIPPLE);
    glLineStipple(1, 0xffff);
}

// The lines of the shown object's position variables, in level coordinates; the one under the
// mouse yellow.
void editor::draw_guide_lines(int mx, int my) const {
    // Must be called while draw_frame's zoom and camera transform is in force, because the lines
    // are given in level coordinates. Nothing shows unless the property dialog is the current one.
    if (!property_dialog_ || current_dialog_ != property_dialog_.get()) return;
    const entity_ptr e = property_dialog_->get_entity();
    const const_editor_entity_info_ptr info = e ? e->editor_info() : nullptr;
    if (!info) return;
    const editor_variable_info* under = find_position_variable_at(e, mx, my, zoom_);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    const int sw = graphics::screen_width(), sh = graphics::screen_height();
    for (const editor_variable_info& var : info->vars()) {
        const variant value = e->query_value(var.variable_name());
        if (!value.is_int()) continue;
        const int v = value.as_int();
        line_batch line;
        // The addresses can be compared because the search and this loop walk the same list of the
        // type's variables.
        const SDL_Color& c = &var == under ? yellow : red;
        if (var.type() == editor_variable_info::TYPE_XPOSITION) {
            line.add(v, ypos_, v, ypos_ + sh * zoom_, c, 255);
        } else if (var.type() == editor_variable_info::TYPE_YPOSITION) {
            line.add(xpos_, v, xpos_ + sw * zoom_, v, c, 255);
        }
        // A variable that is neither an x nor a y position leaves the batch empty, and draw then
        // does nothing.
        line.draw();
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}
