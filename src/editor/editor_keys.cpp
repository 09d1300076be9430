// The editor's keyboard commands. Two chains of tests run for every key, so that one key can do
// two things ("f" flips the foreground and the facing, Alt+"s" takes a screenshot and saves).
#include <SDL.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "editor/choose_level_dialog.hpp"
#include "editor/editor.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/editor_menu_dialog.hpp"
#include "editor/group_property_editor_dialog.hpp"
#include "foundation/asserts.hpp"
#include "foundation/preferences.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/screen.hpp"
#include "objects/collision_utils.hpp"

namespace {

bool is_delete(SDLKey key) {
    return key == SDLK_BACKSPACE || key == SDLK_DELETE;
}

}  // namespace

// Strict comparison, as std::sort requires: two objects with the same order compare false both
// ways, so which of them counts as lowest or highest is left open.
bool zsub_order_less(const entity_ptr& a, const entity_ptr& b) {
    return a->zsub_order() < b->zsub_order();
}

// Takes the keys that no dialog claimed in edit_level's event loop. The level and both dialogs
// must exist before the first key, because the branches below use them without testing again;
// create_dialogs makes the dialogs.
void editor::handle_key_press(const SDL_KeyboardEvent& event) {
    FATAL_CHECK(lvl_ && group_property_dialog_ && editor_menu_dialog_,
                "the editor's level, group dialog and menu bar");
    const SDLKey key = event.keysym.sym;
    // KMOD_CTRL and KMOD_ALT each cover the left and the right key, hence the test for any common
    // bit.
    const bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;

    // The first chain; the zoom keys go straight on to the second.
    [&]() {
        if (key == SDLK_s && alt)
            graphics::take_screenshot(std::string(preferences::user_data_path()) + "screenshot.png",
                                      5);
        if (key == SDLK_d && ctrl) duplicate_selected_objects();
        if (key == SDLK_u) undo_command();
        // Ctrl+"r" is left out here because the second chain uses it to rebuild the tiles.
        if (key == SDLK_r && !ctrl) redo_command();
        if (key == SDLK_z) {
            zoom_in();
            return;
        }
        const std::map<SDLKey, point> nudges = {{SDLK_KP8, point(0, -2)},
                                                {SDLK_KP5, point(0, 2)},
                                                {SDLK_KP4, point(-2, 0)},
                                                {SDLK_KP6, point(2, 0)}};
        const auto nudge = nudges.find(key);
        if (nudge != nudges.end()) {
            // One step per object, each undone on its own.
            for (const level_entity_ptr& c : lvl_->editor_selection()) {
                const entity_ptr e(&entity::of(*c));
                // The start is read before the command runs, and both closures move to fixed
                // places rather than by an offset. An object at x 100 nudged with keypad 6 goes to
                // 102, undo puts it at 100 and redo at 102 again, wherever it was in between. The
                // step is copied as well, since the table it comes from ends with this call.
                const int x = e->x(), y = e->y();
                const point d = nudge->second;
                execute_command([this, e, x, y, d]() { move_object_to(e, x + d.x, y + d.y); },
                                [this, e, x, y]() { move_object_to(e, x, y); });
            }
        }
        // Only one object changes its order, so a single selected object has nothing to be moved
        // past. With orders 1, 4 and 7 selected, "=" gives the first object 8 and "-" gives the
        // last one 0; the other two keep theirs.
        if ((key == SDLK_MINUS || key == SDLK_EQUALS) && lvl_->editor_selection().size() >= 2) {
            std::vector<entity_ptr> sorted;
            for (const level_entity_ptr& c : lvl_->editor_selection())
                sorted.push_back(entity_ptr(&entity::of(*c)));
            std::sort(sorted.begin(), sorted.end(), zsub_order_less);
            // "=" lifts the lowest above the highest, "-" drops the highest below the lowest.
            const entity_ptr moved = key == SDLK_EQUALS ? sorted.front() : sorted.back();
            const int to = key == SDLK_EQUALS ? sorted.back()->zsub_order() + 1
                                              : sorted.front()->zsub_order() - 1;
            const int from = moved->zsub_order();
            execute_command([moved, to]() { moved->set_zsub_order(to); },
                            [moved, from]() { moved->set_zsub_order(from); });
        }
        if (key == SDLK_x) {
            zoom_out();
            return;
        }
        if (key == SDLK_f) lvl_->set_show_foreground(!lvl_->show_foreground());
        if (key == SDLK_b) lvl_->set_show_background(!lvl_->show_background());
    }();

    // The second chain.
    if (is_delete(key) && (tool_ == TOOL_ADD_OBJECT || tool_ == TOOL_SELECT_OBJECT) &&
        !lvl_->editor_selection().empty()) {
        // A copy, because the command's first step clears the level's own selection, while redo
        // and undo both need the full list each time they run.
        const std::vector<level_entity_ptr> selection = lvl_->editor_selection();
        level* lvl = lvl_.get();
        editor_dialogs::group_property_editor_dialog* group = group_property_dialog_.get();
        execute_command(
            [this, lvl, group, selection]() {
                // The selection and the group dialog let go of the objects before these leave the
                // level, so neither goes on showing something that was removed.
                lvl->editor_clear_selection();
                group->set_group({});
                for (const level_entity_ptr& c : selection)
                    remove_object_from_level(&entity::of(*c));
            },
            [this, lvl, group, selection]() {
                // Anything selected since the deletion is dropped first, so undo ends with just
                // the deleted objects selected and shown in the group dialog. Each one is back in
                // the level before it is selected.
                lvl->editor_clear_selection();
                group->set_group(editor_dialogs::entities_of(selection));
                for (const level_entity_ptr& c : selection) {
                    add_object_to_level(&entity::of(*c));
                    lvl->editor_select_object(c);
                }
            });
    }
    // Independent of the object branch above: with objects and tiles both selected, one key press
    // deletes both, as two commands undone separately. However many cells are selected, they make
    // a single command.
    if (is_delete(key) && !tile_selection_.empty()) {
        std::vector<std::function<void()>> redo, undo;
        level* lvl = lvl_.get();
        for (const point& cell : tile_selection_) {
            // Selected cells count in tiles and the level in pixels, 32 to a tile: cell (3, 2)
            // becomes (96, 64). Giving that point as both corners of a rectangle addresses just
            // this tile.
            const int x = cell.x * 32, y = cell.y * 32;
            redo.push_back([lvl, x, y]() { lvl->clear_tile_rect(x, y, x, y); });
            std::map<int, std::vector<std::string>> ids;
            // The tiles are read before the command clears them. Each layer found at the cell gets
            // an undo step of its own with its zorder; a cell without tiles adds none.
            lvl_->get_all_tile_rect(x, y, x, y, &ids);
            for (const auto& layer : ids) {
                const int zorder = layer.first;
                const std::vector<std::string> tile = layer.second;
                undo.push_back([lvl, zorder, x, y, tile]() {
                    lvl->add_tile_rect_vector(zorder, x, y, x, y, tile);
                });
            }
        }
        // One rebuild closes each list instead of one per cell. It only starts here; the edit loop
        // calls complete_rebuild_tiles_in_background before drawing each frame.
        const std::function<void()> rebuild = [lvl]() {
            lvl->start_rebuild_tiles_in_background({});
        };
        redo.push_back(rebuild);
        undo.push_back(rebuild);
        execute_command(bind_execute_functions(redo), bind_execute_functions(undo));
    }
    if (key == SDLK_o) editor_menu_dialog_->open_level();
    if (key == SDLK_s) save_level();
    if (key == SDLK_f) toggle_facing();
    if (key == SDLK_r && ctrl) lvl_->rebuild_tiles();
    // Jumps to the first object that overlaps solid parts of the level, to help find misplaced
    // ones; without any, the view stays. On a screen 800 wide an object at x 1000 sets xpos_ to
    // 600, half a screen to its left.
    if (key == SDLK_c) {
        for (const level_entity_ptr& c : lvl_->get_chars()) {
            if (!entity_collides_with_level(*lvl_, entity::of(*c), MOVE_NONE)) continue;
            xpos_ = c->x() - graphics::screen_width() / 2;
            ypos_ = c->y() - graphics::screen_height() / 2;
            break;
        }
    }
}
