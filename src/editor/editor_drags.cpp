// The mouse drags that move things: objects, an object's position variable, the tile selection
// and the level's boundary edges. Each ends as one undo step.
#include "editor/editor_drags.hpp"

#include <SDL.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/property_editor_dialog.hpp"
#include "foundation/diagnostics.hpp"
#include "gui/input.hpp"

namespace editor_drags {

bool object_drag_recorded = false;
const editor_variable_info* variable_info_selected = nullptr;
const_editor_entity_info_ptr variable_info_owner;
int variable_info_start_value = 0;
bool resizing_left_level_edge = false, resizing_right_level_edge = false,
     resizing_top_level_edge = false, resizing_bottom_level_edge = false;

bool resizing_any_level_edge() {
    return resizing_left_level_edge || resizing_right_level_edge || resizing_top_level_edge ||
           resizing_bottom_level_edge;
}

}  // namespace editor_drags

using namespace editor_drags;

namespace {

bool ctrl_held() {
    return (input::get_mod_state() & KMOD_CTRL) != 0;
}

// v made a multiple of 32 toward zero: -10 gives 0, where snap_to_grid gives -32.
int truncate_to_32(int v) {
    return v - v % 32;
}

// How much a size must grow to be a multiple of the segment size, at once: a segment size of
// 2^30 from a level file would otherwise cost a billion steps.
long long growth_to_multiple(long long size, long long segment) {
    // The outer remainder keeps a size that already fits from growing by a whole segment: with
    // segments of 32, 100 grows by 28 to 128, while 96 gives 32 % 32 = 0. The segment must not be
    // 0; the callers test for that first.
    return (segment - size % segment) % segment;
}

bool fits_int(long long v) {
    return v >= INT_MIN && v <= INT_MAX;
}

// The rectangle from x to x2, or nothing when its ends lie beyond what a rect holds.
bool make_span(long long x, long long x2, int y, int h, rect* out) {
    // The length is tested apart from the ends, because two ends that fit can still lie too far
    // apart: -2000000000 and 2000000000 are both ints, their distance is not. On failure *out
    // keeps its old value.
    if (!fits_int(x) || !fits_int(x2) || !fits_int(x2 - x)) return false;
    *out = rect(int(x), y, int(x2 - x), h);
    return true;
}

// The vertical twin of make_span, with the same tests on y and y2.
bool make_rows(int x, int w, long long y, long long y2, rect* out) {
    if (!fits_int(y) || !fits_int(y2) || !fits_int(y2 - y)) return false;
    *out = rect(x, int(y), w, int(y2 - y));
    return true;
}

}  // namespace

// Returns the first match in the order of the type's variables. The result points into the type's
// description, so whoever keeps it beyond the call must keep that description alive too, as
// variable_info_owner does for a drag.
const editor_variable_info* find_position_variable_at(const const_entity_ptr& e, int x, int y,
                                                      int zoom) {
    if (!e) return nullptr;
    const const_editor_entity_info_ptr info = e->editor_info();
    if (!info) return nullptr;
    // Level pixels shrink on screen as zoom grows, so the margin grows with it and stays 6 screen
    // pixels. At zoom 2 a value of 100 is hit from 88 to 112.
    const int m = 6 * zoom;
    for (const editor_variable_info& var : info->vars()) {
        const bool is_x = var.type() == editor_variable_info::TYPE_XPOSITION;
        if (!is_x && var.type() != editor_variable_info::TYPE_YPOSITION) continue;
        const variant value = e->query_value(var.variable_name());
        if (!value.is_int()) continue;
        const int v = value.as_int(), at = is_x ? x : y;
        if (v - m <= at && at <= v + m) return &var;
    }
    return nullptr;
}

// Works from the total distance since the press, not from the last frame, so rounding never adds
// up. Press at level x 100 on an object at 64 and move to 150: dx is 50, the target 114 is cut to
// 96, and the objects shift by 32. Holding Ctrl leaves the target at 114.
void editor::handle_object_dragging(int mousex, int mousey) {
    const int dx = xpos_ + mousex * zoom_ - anchorx_, dy = ypos_ + mousey * zoom_ - anchory_;
    int targetx = selected_entity_startx_ + dx, targety = selected_entity_starty_ + dy;
    if (!ctrl_held()) {
        targetx = truncate_to_32(targetx);
        targety = truncate_to_32(targety);
    }
    const level_entity_ptr h = lvl_->editor_highlight();
    if (!h) return;
    // A press that wobbles a few pixels is a click, not a drag.
    if (h->x() == selected_entity_startx_ && h->y() == selected_entity_starty_ && dx >= -4 &&
        dx <= 4 && dy >= -4 && dy <= 4)
        return;
    // Holding the mouse still over one target records nothing new. Once the object has left its
    // start the wobble test above no longer applies, so it can be dragged all the way back.
    if (h->x() == targetx && h->y() == targety) return;
    // Only the highlighted object is aligned to the grid; the rest of the selection takes the same
    // offset, which keeps the objects' distances to each other.
    const int ox = targetx - h->x(), oy = targety - h->y();
    std::vector<std::function<void()>> redo, undo;
    for (const level_entity_ptr& c : lvl_->editor_selection()) {
        const entity_ptr e(&entity::of(*c));
        const int x = e->x(), y = e->y();
        // The positions are captured as absolute values before the earlier step is undone below.
        // An offset applied to wherever the object stands at run time would come out wrong after
        // that undo.
        redo.push_back([this, e, x, y, ox, oy]() { move_object_to(e, x + ox, y + oy); });
        undo.push_back([this, e, x, y]() { move_object_to(e, x, y); });
    }
    std::function<void()> undo_fn = bind_execute_functions(undo);
    // The press's earlier step gives way: its undo, which puts the objects where the press found
    // them, becomes this step's.
    if (object_drag_recorded && !undo_.empty() && undo_.back().flag == 1) {
        // The flag alone could match the drag of an earlier press, so object_drag_recorded must be
        // set as well before two steps are merged. The undo function is copied out first, because
        // undo_command changes the history it is read from.
        undo_fn = undo_.back().undo_fn;
        undo_command();
    }
    execute_command(bind_execute_functions(redo), undo_fn, 1);
    object_drag_recorded = true;
    remove_ghost_objects();
    ghost_objects_.clear();
}

// Follows the mouse frame by frame without calling execute_command; finish_position_variable_drag
// records the whole drag at the release. The property dialog must exist here. Ctrl works the other
// way round from object dragging: here it turns the snapping on.
void editor::drag_position_variable(int mousex, int mousey) {
    const entity_ptr e = property_dialog_->get_entity();
    if (!e || !variable_info_selected) return;
    int delta = 0;
    if (variable_info_selected->type() == editor_variable_info::TYPE_XPOSITION)
        delta = xpos_ + mousex * zoom_ - anchorx_;
    if (variable_info_selected->type() == editor_variable_info::TYPE_YPOSITION)
        delta = ypos_ + mousey * zoom_ - anchory_;
    // Start value plus total movement: from 100, a move of 30 gives 130, and with Ctrl 130 + 16 =
    // 146 is cut to 128.
    int value = variable_info_start_value + delta;
    // The nearest multiple of 32, halves upward.
    if (ctrl_held()) value = truncate_to_32(value + 16);
    set_variable_with_events(e, variable_info_selected->variable_name(), variant(value));
}

void editor::finish_position_variable_drag() {
    const entity_ptr e = property_dialog_ ? property_dialog_->get_entity() : entity_ptr();
    if (e && variable_info_selected) {
        // The name is copied because the recorded functions outlive variable_info_selected, which
        // is cleared below.
        const std::string name = variable_info_selected->variable_name();
        const variant reached = e->query_value(name);
        const variant start(variable_info_start_value);
        execute_command([this, e, name, reached]() { set_variable_with_events(e, name, reached); },
                        [this, e, name, start]() { set_variable_with_events(e, name, start); });
        property_dialog_->init();
    }
    // Cleared even when nothing was recorded, so that the next press starts with no variable held.
    // The pointer goes together with the owner that keeps its target alive.
    variable_info_selected = nullptr;
    variable_info_owner.reset();
}

// Sets all four flags anew, so no edge stays held from an earlier press. The flags are
// independent, and two edges can be dragged at once.
void editor::grab_boundary_edges(int x, int y) {
    const rect& b = lvl_->boundaries();
    resizing_left_level_edge = is_near_rect_left_edge(b, x, y, zoom_);
    resizing_right_level_edge = is_near_rect_right_edge(b, x, y, zoom_);
    resizing_top_level_edge = is_near_rect_top_edge(b, x, y, zoom_);
    resizing_bottom_level_edge = is_near_rect_bottom_edge(b, x, y, zoom_);
}

// Changes only its own copy of the rectangle, so draw_frame can preview with it what
// finish_boundary_resize will record. Each edge starts from the result of the edges before it and
// grows away from the opposite side. With segments 320 wide and a level from 0 to 640, dragging
// the left edge to -40 snaps to -64; the width of 704 needs 256 more, so the edge ends at -320.
rect editor::modify_boundaries_rect(rect r, int x, int y) const {
    const long long a = snap_to_grid(x), b = snap_to_grid(y);
    const long long segw = lvl_->segment_width(), segh = lvl_->segment_height();
    // An edge whose result a rect cannot hold stays where it was.
    rect moved;
    if (resizing_left_level_edge && make_span(a, r.x2(), r.y(), r.h(), &moved) &&
        (segw <= 0 || make_span(moved.x() - growth_to_multiple(moved.w(), segw), moved.x2(),
                                r.y(), r.h(), &moved)))
        r = moved;
    if (resizing_right_level_edge && make_span(r.x(), a, r.y(), r.h(), &moved) &&
        (segw <= 0 || make_span(moved.x(), moved.x2() + growth_to_multiple(moved.w(), segw),
                                r.y(), r.h(), &moved)))
        r = moved;
    if (resizing_top_level_edge && make_rows(r.x(), r.w(), b, r.y2(), &moved) &&
        (segh <= 0 || make_rows(r.x(), r.w(), moved.y() - growth_to_multiple(moved.h(), segh),
                                moved.y2(), &moved)))
        r = moved;
    if (resizing_bottom_level_edge && make_rows(r.x(), r.w(), r.y(), b, &moved) &&
        (segh <= 0 || make_rows(r.x(), r.w(), moved.y(),
                                moved.y2() + growth_to_multiple(moved.h(), segh), &moved)))
        r = moved;
    return r;
}

void editor::finish_boundary_resize(int x, int y) {
    // A copy, because undo needs the old boundaries after the level's own have changed.
    const rect old = lvl_->boundaries();
    const rect r = modify_boundaries_rect(old, x, y);
    // The flags may be cleared only now: modify_boundaries_rect reads them to know which edges to
    // move.
    resizing_left_level_edge = resizing_right_level_edge = false;
    resizing_top_level_edge = resizing_bottom_level_edge = false;
    if (r == old) return;
    level* lvl = lvl_.get();
    execute_command([lvl, r]() { lvl->set_boundaries(r); },
                    [lvl, old]() { lvl->set_boundaries(old); });
}

// The division truncates toward zero, so a drag of less than 32 pixels in either direction moves
// nothing, and one of 70 moves two cells. draw_frame uses the same division for its preview.
void editor::move_tile_selection(int x, int y) {
    const int dx = (x - anchorx_) / 32, dy = (y - anchory_) / 32;
    diagnostics::out() << "MAKE DIFF: " << dx << "," << dy << "\n";
    level* lvl = lvl_.get();
    std::vector<std::function<void()>> redo, undo;
    // Queues a write of one cell on one layer instead of doing it. Everything is captured by
    // value, since the queue runs after this function has returned and again at later undos and
    // redos.
    auto set_cell = [lvl](std::vector<std::function<void()>>* list, int zorder, int px, int py,
                          const std::string& id) {
        list->push_back([lvl, zorder, px, py, id]() {
            lvl->add_tile_rect_vector(zorder, px, py, px, py, std::vector<std::string>{id});
        });
    };
    // Every id is read before anything runs, so that overlapping source and destination cells
    // move as the designer sees them.
    std::vector<std::map<int, std::vector<std::string>>> sources, destinations;
    for (const point& c : tile_selection_) {
        const int sx = c.x * 32, sy = c.y * 32, tx = sx + dx * 32, ty = sy + dy * 32;
        sources.emplace_back();
        destinations.emplace_back();
        lvl_->get_all_tile_rect(sx, sy, sx, sy, &sources.back());
        lvl_->get_all_tile_rect(tx, ty, tx, ty, &destinations.back());
        // Queued before the writes that restore tiles, so that a moved tile also goes from layers
        // where the destination had none before.
        undo.push_back([lvl, tx, ty]() { lvl->clear_tile_rect(tx, ty, tx, ty); });
    }
    // The two lists are parallel to the selection. Each lookup covered a single cell, so the first
    // id of a layer is the one used.
    for (size_t i = 0; i < tile_selection_.size(); ++i) {
        const int sx = tile_selection_[i].x * 32, sy = tile_selection_[i].y * 32;
        const int tx = sx + dx * 32, ty = sy + dy * 32;
        for (const auto& layer : sources[i]) {
            set_cell(&undo, layer.first, sx, sy, layer.second[0]);
            set_cell(&redo, layer.first, sx, sy, "");
        }
        for (const auto& layer : destinations[i]) {
            set_cell(&undo, layer.first, tx, ty, layer.second[0]);
            set_cell(&redo, layer.first, tx, ty, "");
        }
    }
    // The moved ids go in only after all the writes above. Moving cells 3 and 4 right by one makes
    // cell 4 both a destination and a source; in a single loop, handling cell 4 would wipe out the
    // tile just moved there from cell 3.
    for (size_t i = 0; i < tile_selection_.size(); ++i) {
        const int tx = (tile_selection_[i].x + dx) * 32, ty = (tile_selection_[i].y + dy) * 32;
        for (const auto& layer : sources[i])
            set_cell(&redo, layer.first, tx, ty, layer.second[0]);
    }
    if (!tile_selection_.empty()) {
        // Queued last in both directions, so one rebuild sees all the cells in their final state.
        const std::function<void()> rebuild = [lvl]() {
            lvl->start_rebuild_tiles_in_background({});
        };
        redo.push_back(rebuild);
        undo.push_back(rebuild);
    }
    // The selection travels with its tiles as part of the same step, so undo puts back the outline
    // along with the tiles.
    tile_selection moved = tile_selection_;
    for (point& c : moved)
        c = point(c.x + dx, c.y + dy);
    const tile_selection old = tile_selection_;
    redo.push_back([this, moved]() { set_selection(moved); });
    undo.push_back([this, old]() { set_selection(old); });
    execute_command(bind_execute_functions(redo), bind_execute_functions(undo));
}
