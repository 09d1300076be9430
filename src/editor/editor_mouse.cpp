// What the mouse does with each tool.
#include <SDL.h>

#include <algorithm>

#include "editor/editor.hpp"
#include "editor/character_editor_dialog.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/editor_drags.hpp"
#include "editor/editor_mode_dialog.hpp"
#include "editor/group_property_editor_dialog.hpp"
#include "editor/segment_editor_dialog.hpp"
#include "editor/property_editor_dialog.hpp"
#include "editor/tileset_editor_dialog.hpp"
#include "foundation/diagnostics.hpp"
#include "gui/input.hpp"
#include "objects/collision_utils.hpp"
#include "objects/custom_object.hpp"

namespace {

// Snapped rectangle of the last preview, used to skip mouse moves that stay within the same tiles.
rect last_draw_rect;
// Points of the current pencil stroke; the newest is compared with the next one to drop repeats.
std::vector<point> pencil_points;

int modifiers() {
    return input::get_mod_state();
}

// Adds the segment to the list of segments that may follow another, or takes it out again.
void toggle_following_segment(level& lvl, int segment, int following) {
    // Each segment has its own level variable: clicking 5 while 2 is selected edits
    // segments_after_2. If its list was [4] it becomes [4, 5], and a second click on 5 makes it
    // [4] again.
    const std::string name = "segments_after_" + std::to_string(segment);
    const auto found = lvl.vars().find(name);
    std::vector<variant> list;
    // A missing variable, or one that is not a list, counts as an empty list.
    if (found != lvl.vars().end() && found->second.is_list())
        for (size_t i = 0; i < found->second.num_elements(); ++i)
            list.push_back(found->second[i]);
    const auto same = std::find(list.begin(), list.end(), variant(following));
    if (same != list.end()) {
        list.erase(same);
    } else {
        list.push_back(variant(following));
    }
    lvl.set_value(name, variant(&list));
}

}  // namespace

// Decides what a press begins, in order of priority: a boundary edge, a move of the tile
// selection, then the tool's own action. Most of the work is left to the drag handlers and the
// release, which read the anchor and the flags set here.
void editor::handle_mouse_button_down(const SDL_MouseButtonEvent& event) {
    const int mod = modifiers();
    if (event.button == SDL_BUTTON_MIDDLE && !(mod & KMOD_ALT)) return;
    // Turns window pixels into level coordinates: with xpos_ at 50 and zoom_ at 2, a press at x
    // 100 anchors at 250.
    anchorx_ = xpos_ + event.x * zoom_;
    anchory_ = ypos_ + event.y * zoom_;
    // A press on a boundary edge only grabs it; the release resizes.
    grab_boundary_edges(anchorx_, anchory_);
    if (editor_drags::resizing_any_level_edge()) return;
    // The effective tool can differ from the chosen tool_, which is why the tests below look at
    // both.
    const EDIT_TOOL tool = get_tool();
    drawing_rect_ = false;
    dragging_ = false;
    // A press inside the selected tiles starts moving them. The anchor is snapped and divided by
    // 32 because the selection is kept in tile coordinates. The object tools, the eyedropper and
    // the segments tool are excluded so that their clicks still work over selected tiles.
    if (tool != TOOL_EYEDROPPER && tool != TOOL_SEGMENTS && tool_ != TOOL_ADD_OBJECT &&
        tool_ != TOOL_SELECT_OBJECT &&
        selection_holds(snap_to_grid(anchorx_) / 32, snap_to_grid(anchory_) / 32)) {
        dragging_ = true;
        lvl_->editor_clear_selection();
        return;
    }
    if (tool == TOOL_DRAW_RECT || tool == TOOL_RECT_SELECT) {
        // A preview left from an earlier drag must not be undone by this one, and the emptied
        // rectangle makes the first mouse move count as a change.
        previous_draw_rect_.reset();
        last_draw_rect = rect();
        drawing_rect_ = true;
        return;
    }
    if (tool == TOOL_PENCIL) {
        // The press itself draws nothing. Clearing the stroke ensures that the first point
        // handle_pencil sees is not taken for a repeat, so a click without movement still draws.
        pencil_points.clear();
        return;
    }
    if (tool == TOOL_SEGMENTS) {
        const rect& b = lvl_->boundaries();
        const int segw = lvl_->segment_width(), segh = lvl_->segment_height();
        // A level cut into no segments has none to select.
        int segment = -1;
        // The far edges are excluded, so a point exactly on x2 does not yield a segment past the
        // last one. Testing the near edges first also matters, because dividing a small negative
        // offset would round to segment 0.
        if (anchorx_ >= b.x() && anchorx_ < b.x2() && anchory_ >= b.y() && anchory_ < b.y2()) {
            if (segw != 0) {
                // Width wins if both sizes are set. With the boundary starting at 0 and segments
                // 640 wide, an anchor at 1300 gives segment 2.
                segment = (anchorx_ - b.x()) / segw;
            } else if (segh != 0) {
                segment = (anchory_ - b.y()) / segh;
            }
        }
        // A click outside the segments deselects, and the first click on one selects it. After
        // that, clicks on other segments switch whether they may follow the selected one, so
        // choosing a different segment means deselecting first.
        if (segment < 0) {
            selected_segment_ = -1;
            if (segment_dialog_) segment_dialog_->set_segment(-1);
        } else if (selected_segment_ < 0) {
            selected_segment_ = segment;
            // The mask 3 covers SDL's left and middle button bits. Clicking the selected segment
            // again changes nothing.
            if (segment_dialog_) segment_dialog_->set_segment(segment);
        } else if ((input::get_mouse_state(nullptr, nullptr) & 3) && segment != selected_segment_) {
            toggle_following_segment(*lvl_, selected_segment_, segment);
        }
        return;
    }
    if (tool == TOOL_EYEDROPPER) {
        // An object under the mouse is picked in preference to the tiles at that point.
        if (const level_entity_ptr picked = lvl_->editor_highlight()) {
            // The palette takes the first placeable type of the object's own.
            change_tool(TOOL_ADD_OBJECT);
            const std::string type = entity::of(*picked).write()->attr("type").str();
            for (size_t i = 0; i < all_enemy_types().size(); ++i) {
                if (all_enemy_types()[i].node->attr("type").str() != type) continue;
                character_dialog_->set_category(all_enemy_types()[i].category);
                character_dialog_->set_character(int(i));
                break;
            }
            return;
        }
        std::map<int, std::vector<std::string>> ids;
        // Both corners are the same point, so only the tiles there are collected, grouped by
        // layer.
        lvl_->get_all_tile_rect(anchorx_, anchory_, anchorx_, anchory_, &ids);
        std::string picked;
        // The map runs in ascending order and later layers overwrite earlier ones, so the highest
        // layer wins: with "dirt" on -5 and "grass" on 10, "grass" is picked.
        for (const auto& layer : ids)
            if (!layer.second.empty() && !layer.second[0].empty()) picked = layer.second[0];
        if (!picked.empty()) {
            diagnostics::out() << "picking tile: '" << picked << "'\n";
            for (size_t i = 0; i < all_tilesets().size(); ++i) {
                if (all_tilesets()[i].type != picked) continue;
                diagnostics::out() << "pick tile " << i << "\n";
                if (!tileset_dialog_) tileset_dialog_.reset(new editor_dialogs::tileset_editor_dialog(*this));
                tileset_dialog_->select_category(all_tilesets()[i].category);
                tileset_dialog_->select_tileset(int(i));
                // This applies when the eyedropper is in effect while the chosen tool is still Add
                // Objects; switching lets the picked tile be drawn straight away.
                if (tool_ == TOOL_ADD_OBJECT) change_tool(TOOL_DRAW_RECT);
                return;
            }
        }
        return;
    }
    const bool object_tool = tool == TOOL_ADD_OBJECT || tool == TOOL_SELECT_OBJECT;
    // The wand ends here as well: its press only sets the anchor, and the release makes the
    // selection.
    if (!object_tool) return;
    const level_entity_ptr highlight = lvl_->editor_highlight();
    const entity_ptr shown = property_dialog_ ? property_dialog_->get_entity() : entity_ptr();
    // A position variable of the object shown in the property dialog is looked for first, so its
    // handle can be grabbed even where another object lies beneath it.
    if (const editor_variable_info* var =
            find_position_variable_at(shown, anchorx_, anchory_, zoom_)) {
        // The frames move the variable from here on; the release records it.
        editor_drags::variable_info_selected = var;
        editor_drags::variable_info_owner = shown->editor_info();
        // The value from before the drag is kept so that the release has something to compare with
        // or go back to.
        editor_drags::variable_info_start_value = shown->query_value(var->variable_name()).as_int();
    } else if (tool == TOOL_SELECT_OBJECT && !highlight) {
        lvl_->editor_clear_selection();
        // Pressing empty space with the select tool starts a selection rectangle, which the
        // release evaluates.
        drawing_rect_ = true;
        return;
    } else if (property_dialog_) {
        property_dialog_->set_entity(highlight ? entity_ptr(&entity::of(*highlight))
                                               : entity_ptr());
    }
    if (highlight) {
        const auto& sel = lvl_->editor_selection();
        // Pressing an object that is already selected leaves the selection alone, so a whole group
        // can be dragged by one of its members. A new object replaces the selection unless Shift
        // is held, in which case it joins it.
        if (std::find(sel.begin(), sel.end(), highlight) == sel.end()) {
            if (!(mod & KMOD_SHIFT)) lvl_->editor_clear_selection();
            lvl_->editor_select_object(highlight);
            group_property_dialog_->set_group(
                editor_dialogs::entities_of(lvl_->editor_selection()));
            if (tool_ == TOOL_ADD_OBJECT) change_tool(TOOL_SELECT_OBJECT);
            // One object is edited in the property dialog, several in the group dialog. The cast
            // gives both branches of the conditional a common pointer type.
            current_dialog_ = lvl_->editor_selection().size() == 1
                                  ? property_dialog_.get()
                                  : static_cast<gui::dialog*>(group_property_dialog_.get());
        }
        // Every press on an object starts a fresh drag, measured from this position and not yet
        // recorded.
        selected_entity_startx_ = highlight->x();
        selected_entity_starty_ = highlight->y();
        editor_drags::object_drag_recorded = false;
        return;
    }
    lvl_->editor_clear_selection();
    if (event.button == SDL_BUTTON_LEFT && tool == TOOL_ADD_OBJECT)
        place_new_object((mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0);
}

// The object of the current placeable type at the anchor, snapped unless exact; null when there
// is no placeable type or it cannot stand there.
entity_ptr editor::object_at_anchor(int x, int y, bool exact) const {
    // This also covers an empty type list, since index 0 is then already out of range.
    if (cur_object_ < 0 || cur_object_ >= int(all_enemy_types().size())) return nullptr;
    const enemy_type& type = all_enemy_types()[size_t(cur_object_)];
    const entity_ptr e(new custom_object(type.node->attr("type").str(), exact ? x : snap_to_grid(x),
                                         exact ? y : snap_to_grid(y), face_right_));
    if (!place_entity_in_level(*lvl_, *e)) return nullptr;
    return e;
}

void editor::place_new_object(bool exact, bool additional_player) {
    // With no placeable object type there is nothing to place.
    const entity_ptr e = object_at_anchor(anchorx_, anchory_, exact);
    if (!e) return;
    place_object(e, additional_player);
}

// Previews a rectangle while the mouse moves. Each change first undoes the previous preview and
// then applies the new one to the level, so a shrinking rectangle gives back the tiles it had
// covered.
void editor::handle_drawing_rect(int mousex, int mousey) {
    const int mx = xpos_ + mousex * zoom_, my = ypos_ + mousey * zoom_;
    // Taking the smaller and larger coordinate allows dragging in any direction, and the added 32
    // includes the tile under the far corner. Where snapping rounds down to 32, an anchor at 40
    // and a mouse at 100 give 32 to 128, three tiles.
    const int x1 = snap_to_grid(std::min(anchorx_, mx)), x2 = snap_to_grid(std::max(anchorx_, mx) + 32);
    const int y1 = snap_to_grid(std::min(anchory_, my)), y2 = snap_to_grid(std::max(anchory_, my) + 32);
    const rect r(x1, y1, x2 - x1, y2 - y1);
    if (r == last_draw_rect) return;
    if (get_tool() == TOOL_DRAW_RECT) {
        // Background rebuilding is held off until both the undo and the new tiles are in, so that
        // it does not start from the state in between.
        lvl_->pause_rebuild_tiles_in_background();
        if (previous_draw_rect_) previous_draw_rect_->undo_fn();
        const size_t before = undo_.size();
        // Tiles are added only when the left button alone is held; any other combination erases.
        if (input::get_mouse_state(nullptr, nullptr) == SDL_BUTTON(SDL_BUTTON_LEFT)) {
            add_tile_rect(anchorx_, anchory_, mx, my);
        } else {
            remove_tile_rect(anchorx_, anchory_, mx, my);
        }
        // The preview is on the level but not on the undo stack: the release records it afresh.
        if (undo_.size() > before) {
            // The command is copied before it is popped, because its undo function is needed for
            // the next preview. Lowering level_changed_ keeps the preview from counting as an
            // edit. If nothing was pushed, there is nothing to take back.
            previous_draw_rect_.reset(new executable_command(undo_.back()));
            undo_.pop_back();
            --level_changed_;
        }
        lvl_->resume_rebuild_tiles_in_background();
    }
    last_draw_rect = r;
}

void editor::handle_pencil(int buttons, int mousex, int mousey) {
    if (get_tool() != TOOL_PENCIL || !buttons) return;
    // Points under the menu bar or from the palette's left edge onwards do not draw.
    if (mousey <= editor_menu_height() || mousex >= editor_mode_dialog_->x()) return;
    const point p(xpos_ + mousex * zoom_, ypos_ + mousey * zoom_);
    // A mouse held still would otherwise repeat the same edit on every call.
    if (!pencil_points.empty() && pencil_points.back().x == p.x && pencil_points.back().y == p.y)
        return;
    pencil_points.push_back(p);
    if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) {
        add_tile_rect(p.x, p.y, p.x, p.y);
    } else {
        remove_tile_rect(p.x, p.y, p.x, p.y);
    }
}

// Finishes what the press began. Variable and edge drags are tested first and return at once,
// because they take precedence over whatever the tool would do.
void editor::handle_mouse_button_up(const SDL_MouseButtonEvent& event) {
    const int mx = xpos_ + event.x * zoom_, my = ypos_ + event.y * zoom_;
    if (editor_drags::variable_info_selected) {
        finish_position_variable_drag();
        return;
    }
    if (editor_drags::resizing_any_level_edge()) {
        finish_boundary_resize(mx, my);
        return;
    }
    const EDIT_TOOL tool = get_tool();
    if (tool_ == TOOL_ADD_OBJECT || tool_ == TOOL_SELECT_OBJECT) {
        const rect r = rect::from_coordinates(anchorx_, anchory_, mx, my);
        if (event.button == SDL_BUTTON_RIGHT) {
            std::vector<std::function<void()>> redo, undo;
            for (const level_entity_ptr& c : lvl_->get_characters_in_rect(r)) {
                // Each function holds the object by value, so undo can put the very same object
                // back. Bundling them makes the removal of everything in the rectangle a single
                // undo step.
                redo.push_back([this, c]() { remove_object_from_level(&entity::of(*c)); });
                undo.push_back([this, c]() { add_object_to_level(&entity::of(*c)); });
            }
            execute_command(bind_execute_functions(redo), bind_execute_functions(undo));
        } else if (tool == TOOL_SELECT_OBJECT && drawing_rect_) {
            for (const level_entity_ptr& c : lvl_->get_characters_in_rect(r))
                lvl_->editor_select_object(c);
            group_property_dialog_->set_group(editor_dialogs::entities_of(lvl_->editor_selection()));
            if (lvl_->editor_selection().size() == 1) {
                current_dialog_ = property_dialog_.get();
                property_dialog_->set_entity(&entity::of(*lvl_->editor_selection().front()));
            } else {
                current_dialog_ = group_property_dialog_.get();
            }
            // A rectangle that caught no objects returns to the Add Objects tool.
            if (lvl_->editor_selection().empty()) change_tool(TOOL_ADD_OBJECT);
        }
    } else if (dragging_) {
        move_tile_selection(mx, my);
    } else if (drawing_rect_) {
        const bool left = event.button == SDL_BUTTON_LEFT;
        // Only the left button selects tiles; the right one erases the rectangle with either
        // rectangle tool.
        if (left && tool == TOOL_RECT_SELECT) {
            select_tile_rect(anchorx_, anchory_, mx, my);
        } else if (left || event.button == SDL_BUTTON_RIGHT) {
            lvl_->pause_rebuild_tiles_in_background();
            // The preview must come off before the real command runs. Otherwise that command would
            // be recorded against a level already holding the preview, and undoing it would not
            // bring back the tiles from before the drag.
            if (previous_draw_rect_) {
                previous_draw_rect_->undo_fn();
                previous_draw_rect_.reset();
            }
            if (left) {
                add_tile_rect(anchorx_, anchory_, mx, my);
            } else {
                remove_tile_rect(anchorx_, anchory_, mx, my);
            }
            lvl_->resume_rebuild_tiles_in_background();
        }
    } else if (event.button == SDL_BUTTON_LEFT && tool == TOOL_WAND) {
        // The region grows from where the button was pressed, not from where it was released.
        select_magic_wand(anchorx_, anchory_);
    }
    // At most one of these is set by a press, and both end here so that later mouse moves are not
    // taken for a drag.
    drawing_rect_ = false;
    dragging_ = false;
}
