/*
 * Holds the core of the level editor: the editors by level name, the palettes they share, the undo
 * history, tile painting and selection, and saving. The first editor built loads the palettes, and
 * later ones reuse them. An edit is packed as a redo and an undo function and handed to
 * execute_command, which runs the first and stores both. Edits made between begin_command_group
 * and end_command_group fold into one undo step. Saving writes the level and then makes the
 * neighbouring levels' links lead back to it.
 */
#include "editor/editor.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "editor/character_editor_dialog.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/editor_layers_dialog.hpp"
#include "editor/editor_hooks.hpp"
#include "editor/editor_menu_dialog.hpp"
#include "editor/editor_mode_dialog.hpp"
#include "editor/editor_stats_dialog.hpp"
#include "editor/group_property_editor_dialog.hpp"
#include "editor/segment_editor_dialog.hpp"
#include "editor/property_editor_dialog.hpp"
#include "editor/tileset_editor_dialog.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "gui/button.hpp"
#include "gui/grid_widget.hpp"
#include "gui/input.hpp"
#include "gui/label.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "level/load_level.hpp"
#include "level/package.hpp"
#include "objects/collision_utils.hpp"
#include "objects/custom_object.hpp"
#include "objects/custom_object_type.hpp"
#include "runtime/debug_console.hpp"
#include "tiles/tile_map.hpp"

namespace {

// Keyed by level name. get_editor fills it, change_level_filename moves an entry to its new name,
// and the destructor takes the editor out.
std::map<std::string, editor*> editors;
std::vector<editor::tileset> tilesets;
std::vector<editor::enemy_type> enemy_types;
// True until an editor's constructor has read the palettes, which all editors then share.
bool tilesets_pending = true;

std::string& g_last_edited_level() {
    static std::string name;
    return name;
}

// Written to the debug console and standard error alike, so that a designer sees it in the
// editor and a script's run leaves it in its log.
void report(const std::string& message) {
    diagnostics::out() << message << "\n";
    debug_console::add_message(message);
}

bool ctrl_held() {
    return (input::get_mod_state() & KMOD_CTRL) != 0;
}

bool shift_held() {
    return (input::get_mod_state() & KMOD_SHIFT) != 0;
}

// Orders cells by column, then row. Sorting and the binary search in selection_holds must use the
// same order, or cells that are selected would not be found.
bool cell_less(const point& a, const point& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
}

void sort_selection(editor::tile_selection* s) {
    std::sort(s->begin(), s->end(), cell_less);
}

// Shift of a layer scrolling at speeds other than the camera's, so that the cell painted is the
// one drawn under the mouse.
point parallax_shift(const editor::tileset& t, int xpos, int ypos) {
    // At speed 100 the shift is 0. At x_speed 50 with the view at xpos 200 it is (100 - 50) * 200
    // / 100 = 100 pixels to the right.
    return point((100 - t.x_speed) * xpos / 100, (100 - t.y_speed) * ypos / 100);
}

}  // namespace

editor::tileset::tileset(ksn::const_node_ptr node)
    : category(node->attr("category").str()),
      type(node->attr("type").str()),
      zorder(ksn::get_int(*node, "zorder", 0)),
      x_speed(ksn::get_int(*node, "x_speed", 100)),
      y_speed(ksn::get_int(*node, "y_speed", 100)),
      sloped(node->attr("sloped").str() == "yes" || node->attr("sloped").str() == "true") {
    // The preview stays null without such a child; load_tilesets turns those nodes away before
    // they get here.
    if (ksn::const_node_ptr p = node->get_child("preview")) preview.reset(new tile_map(p));
}

editor::enemy_type::enemy_type(const std::string& type, const std::string& cat, bool is_human)
    : node(new ksn::node("character")), category(cat) {
    node->set_attr("type", type);
    node->set_attr("custom", "yes");
    node->set_attr("face_right", "false");
    node->set_attr("x", "1500");
    node->set_attr("y", "0");
    if (is_human) node->set_attr("is_human", "true");
    // The preview object has to exist before the next line, which takes the palette picture from
    // its current frame.
    preview = entity_ptr(new custom_object(type, 1500, 0, false));
    frame_ = &preview->current_frame();
}

std::string editor::last_edited_level() {
    return g_last_edited_level();
}

void editor::set_last_edited_level(const std::string& level_cfg) {
    g_last_edited_level() = level_cfg;
}

editor* editor::get_editor(const char* level_cfg) {
    // A reference to the map's slot: an unknown name gets a null entry, which the next line fills.
    // If the constructor throws, the slot stays null and a later call tries again.
    editor*& e = editors[level_cfg];
    if (!e) e = new editor(level_cfg);
    return e;
}

const std::map<std::string, editor*>& editor::all_editors() {
    return editors;
}

const std::vector<editor::tileset>& editor::all_tilesets() {
    return tilesets;
}

std::vector<editor::tileset>& editor::tileset_list() {
    return tilesets;
}

std::vector<editor::enemy_type>& editor::all_enemy_types() {
    return enemy_types;
}

void editor::load_tilesets(ksn::const_node_ptr node) {
    int n = 0;
    for (const ksn::const_node_ptr& t : ksn::child_nodes(node, "tileset")) {
        // Counts the tilesets that are left out too, so the number in the message is the position
        // in the file.
        ++n;
        // The palette draws every tileset by its preview.
        if (!t->get_child("preview")) {
            report("data/editor.cfg: tileset " + std::to_string(n) + " (type \"" +
                   t->attr("type").str() + "\", category \"" + t->attr("category").str() +
                   "\") has no preview and is left out");
            continue;
        }
        tilesets.emplace_back(t);
    }
}

void editor::load_enemy_types() {
    // The list is rebuilt from nothing, so references into it and positions taken earlier no
    // longer hold; callers with a current object pass it through set_object afterwards.
    enemy_types.clear();
    // The object editor can leave a type so until its frames are picked; the level and its
    // unsaved edits outlive it.
    std::vector<std::string> unfit;
    for (const const_custom_object_type_ptr& t : custom_object_type::get_all(&unfit)) {
        // A type without editor info has no category to be listed under and so is not offered for
        // placing.
        if (!t->editor_info()) continue;
        enemy_types.emplace_back(t->id(), t->editor_info()->category(), t->is_human());
    }
    for (const std::string& id : unfit)
        report("Object type \"" + id + "\" is left out: frames of it lie outside their image");
}

editor::editor(const char* level_cfg) : filename_(level_cfg) {
    if (tilesets_pending) {
        const ksn::const_node_ptr root = ksn::parse_ksn(sys::read_file("data/editor.cfg"));
        // Comes before load_tilesets, which builds a tile_map for the preview of each tileset it
        // keeps.
        tile_map::load_all();
        load_tilesets(root);
        load_enemy_types();
        tilesets_pending = false;
    }
    // The current tileset is used as an index without a further test in set_tileset and the
    // painting methods, so an empty list has to stop the program here.
    FATAL_CHECK(!tilesets.empty(), "!tilesets.empty()");
    lvl_.reset(new level(filename_, level::from_file()));
    lvl_->set_editor();
    lvl_->prepare_tiles_for_drawing();
    lvl_->finish_loading();
    lvl_->set_as_current_level();
    create_dialogs();
}

editor::~editor() {
    // Searches by pointer rather than by name, and goes on from the iterator erase() returns,
    // since the erased one is no longer valid.
    for (auto it = editors.begin(); it != editors.end();) {
        if (it->second == this) {
            it = editors.erase(it);
        } else {
            ++it;
        }
    }
}

editor::EDIT_TOOL editor::get_tool() const {
    // Holding Alt lends the eyedropper to the tools up to TOOL_ADD_OBJECT in the enum's order,
    // without changing tool_, so releasing the key gives the tool back. A tool added to the enum
    // is affected by where it stands.
    if ((input::get_mod_state() & KMOD_ALT) && tool_ <= TOOL_ADD_OBJECT) return TOOL_EYEDROPPER;
    return tool_;
}

void editor::set_object(int index) {
    // Steps past either end wrap round: with 5 types, -1 becomes 4 and 5 becomes 0. With no types
    // the result is no valid position, which is why edit_current_object tests the range again.
    if (index < 0) index = int(enemy_types.size()) - 1;
    if (index >= int(enemy_types.size())) index = 0;
    cur_object_ = index;
}

void editor::set_tileset(int index) {
    if (index < 0) index = int(tilesets.size()) - 1;
    if (index >= int(tilesets.size())) index = 0;
    cur_tileset_ = index;
    const tileset& t = tilesets[cur_tileset_];
    // The layer takes the scrolling speed of the tileset about to be painted on it, the same
    // speeds parallax_shift uses to find the cell under the mouse.
    lvl_->set_tile_layer_speed(t.zorder, t.x_speed, t.y_speed);
}

void editor::zoom_in() {
    // Zoom moves by factors of two, as in 4, 2, 1, and stops at 1; zoom_out goes the other way and
    // stops at 8.
    if (zoom_ > 1) zoom_ /= 2;
}

void editor::zoom_out() {
    if (zoom_ < 8) zoom_ *= 2;
}

void editor::toggle_facing() {
    face_right_ = !face_right_;
    // The palette's facing button shows the current direction as its caption, so it has to be
    // rebuilt.
    if (character_dialog_) rebuild_side_dialog(*character_dialog_);
}

int editor::get_tile_zorder(const std::string& tile_id) const {
    // The first tileset of that type decides; an unknown type gets 0, which is also the default of
    // a tileset that names no zorder.
    for (const tileset& t : tilesets)
        if (t.type == tile_id) return t.zorder;
    return 0;
}

// The undo history.

void editor::record_change() {
    // Kept apart from level_changed_, which undo counts back down: after a save, an edit and its
    // undo return the count to 0 while unsaved_ stays true.
    unsaved_ = true;
}

void editor::execute_command(const std::function<void()>& redo, const std::function<void()>& undo,
                             int flag) {
    ++level_changed_;
    record_change();
    // The edit is carried out here, so callers must not apply it themselves. It enters the history
    // once it has run without throwing.
    redo();
    undo_.push_back(executable_command{redo, undo, flag});
    // The undone steps were made for a level without this edit and cannot be replayed on top of
    // it.
    redo_.clear();
}

void editor::begin_command_group() {
    // Marks where the group starts in the history. Marks are pushed and popped at the front, so
    // with nested groups the innermost ends first. Tiles stay frozen until end_command_group,
    // which must follow.
    undo_commands_groups_.push_front(int(undo_.size()));
    lvl_->freeze_rebuild_tiles(true);
}

void editor::end_command_group() {
    lvl_->freeze_rebuild_tiles(false);
    FATAL_CHECK(!undo_commands_groups_.empty(), "undo_commands_groups_.empty()");
    const size_t index = size_t(undo_commands_groups_.front());
    undo_commands_groups_.pop_front();
    // Nothing was recorded since the group began, so there is nothing to fold and no empty step is
    // left behind.
    if (index >= undo_.size()) return;
    level* lvl = lvl_.get();
    const std::function<void()> freeze = [lvl]() { lvl->freeze_rebuild_tiles(true); };
    const std::function<void()> thaw = [lvl]() { lvl->freeze_rebuild_tiles(false); };
    // Both lists begin by freezing tile rebuilding and end by thawing it, so replaying a group
    // holds back rebuilding just as the first run did.
    std::vector<std::function<void()>> redo{freeze}, undo{freeze};
    for (size_t i = index; i < undo_.size(); ++i)
        redo.push_back(undo_[i].redo_fn);
    // Undo runs backwards, as later edits may rest on earlier ones. If the group began at 5
    // entries and there are now 8, redo runs 5, 6, 7 and undo runs 7, 6, 5, and one entry replaces
    // the three.
    for (size_t i = undo_.size(); i > index; --i)
        undo.push_back(undo_[i - 1].undo_fn);
    redo.push_back(thaw);
    undo.push_back(thaw);
    undo_.erase(undo_.begin() + long(index), undo_.end());
    undo_.push_back(executable_command{bind_execute_functions(redo), bind_execute_functions(undo), 0});
}

void editor::undo_command() {
    if (undo_.empty()) return;
    --level_changed_;
    // Undoing also makes the level differ from its saved file, so it counts as a change.
    record_change();
    undo_.back().undo_fn();
    // The entry moves to the redo list after its undo function has run; redo_command moves it back
    // the same way.
    redo_.push_back(undo_.back());
    undo_.pop_back();
    if (layers_dialog_) rebuild_side_dialog(*layers_dialog_);
}

void editor::redo_command() {
    if (redo_.empty()) return;
    ++level_changed_;
    record_change();
    redo_.back().redo_fn();
    undo_.push_back(redo_.back());
    redo_.pop_back();
    if (layers_dialog_) rebuild_side_dialog(*layers_dialog_);
}

void execute_functions(const std::vector<std::function<void()>>& fns) {
    for (const std::function<void()>& f : fns)
        f();
}

std::function<void()> bind_execute_functions(const std::vector<std::function<void()>>& fns) {
    // The list is captured by copy, because callers build it in local vectors that are gone by the
    // time the history runs it.
    return [fns]() { execute_functions(fns); };
}

// Undoable steps of the core.

void editor::add_object_to_level(entity_ptr e) {
    // The object is in the level before it hears of it; remove_object_from_level mirrors this and
    // sends its event while the object is still there.
    lvl_->add_character(e);
    e->handle_event("editor_added");
}

void editor::add_multi_player_to_level(entity_ptr e) {
    lvl_->add_multi_player(e);
    e->handle_event("editor_added");
}

void editor::remove_object_from_level(entity_ptr e) {
    e->handle_event("editor_removed");
    lvl_->remove_character(e);
    // Both removals are made because place_object may have added the object by either route, and
    // this function is not told which.
    lvl_->remove_multi_player(e);
}

void editor::move_object_to(entity_ptr e, int x, int y) {
    lvl_->relocate_object(e, x, y);
}

void editor::set_variable_with_events(entity_ptr e, const std::string& name,
                                      const variant& value) {
    // The two events bracket the assignment, so the object can react to the old value and then to
    // the new one.
    e->handle_event("editor_changing_variable");
    e->set_value(name, value);
    e->handle_event("editor_changed_variable");
}

void editor::place_object(entity_ptr e, bool additional_player) {
    const level_entity_ptr previous = lvl_->player();
    // Objects that are not human, and the first human in a level without a player, need no
    // previous player restored, so plain add and remove are enough.
    if (!e->is_human() || !previous) {
        execute_command([this, e]() { add_object_to_level(e); },
                        [this, e]() { remove_object_from_level(e); });
        return;
    }
    // Undo takes the new object out again, then gives the level its previous player back.
    const entity_ptr old_player(&entity::of(*previous));
    execute_command(
        [this, e, additional_player]() {
            // An additional player joins through add_multi_player; otherwise the object is added
            // like any other.
            if (additional_player) {
                add_multi_player_to_level(e);
            } else {
                add_object_to_level(e);
            }
        },
        [this, e, old_player]() {
            remove_object_from_level(e);
            add_object_to_level(old_player);
        });
}

void editor::duplicate_selected_objects() {
    std::vector<std::function<void()>> redo, undo;
    for (const level_entity_ptr& c : lvl_->editor_selection()) {
        const entity_ptr clone = entity::of(*c).clone();
        // A selected object that gives no clone, or whose clone finds no free place, is passed
        // over and the others are still duplicated.
        if (!clone || !place_entity_in_level_with_large_displacement(*lvl_, *clone)) continue;
        // The clone is made once and kept by both functions, so redo puts back the same object and
        // later steps that refer to it still fit.
        redo.push_back([this, clone]() { add_object_to_level(clone); });
        undo.push_back([this, clone]() { remove_object_from_level(clone); });
    }
    execute_command(bind_execute_functions(redo), bind_execute_functions(undo));
}

void editor::group_selected_objects() {
    // The group is created once, outside the redo function, so that replaying the step uses the
    // same number instead of making a further group.
    const int group = lvl_->add_group();
    std::vector<std::function<void()>> redo, undo;
    level* lvl = lvl_.get();
    for (const level_entity_ptr& c : lvl_->editor_selection()) {
        const int before = c->group();
        redo.push_back([lvl, c, group]() { lvl->set_character_group(c, group); });
        undo.push_back([lvl, c, before]() {
            // A negative number means the object was in no group. One that came from group 2 goes
            // back to 2, one with -1 just leaves the new group.
            if (before >= 0) {
                lvl->set_character_group(c, before);
            } else {
                lvl->leave_group(c);
            }
        });
    }
    execute_command(bind_execute_functions(redo), bind_execute_functions(undo));
}

// Tiles and the tile selection.

bool editor::selection_holds(int cx, int cy) const {
    // Takes cells, not pixels, and relies on tile_selection_ being sorted by cell_less, so code
    // that sets a selection has to sort it first.
    return std::binary_search(tile_selection_.begin(), tile_selection_.end(), point(cx, cy),
                              cell_less);
}

bool editor::check_tile_rect(int x1, int y1, int x2, int y2) const {
    // Shifting by 5 turns pixels into cells of 32: x from 0 to 95 gives 2 - 0 + 1 = 3 columns. The
    // absolute value lets the corners come in either order, and long long keeps the product from
    // overflowing for far corners.
    const long long columns = std::llabs((long long)(x2 >> 5) - (x1 >> 5)) + 1;
    const long long rows = std::llabs((long long)(y2 >> 5) - (y1 >> 5)) + 1;
    if (columns * rows <= max_tile_rect_cells) return true;
    report("Rectangle of " + std::to_string(columns) + " x " + std::to_string(rows) +
           " tiles refused: at most " + std::to_string(max_tile_rect_cells) + " tiles at once");
    return false;
}

void editor::add_tile_rect(int zorder, const std::string& tile_id, int x1, int y1, int x2,
                           int y2) {
    if (!check_tile_rect(x1, y1, x2, y2)) return;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    std::vector<std::string> old;
    // The old tiles must be read before the command runs, as the redo function overwrites them.
    // The corners are already in order here, so both functions work on the same rectangle.
    lvl_->get_tile_rect(zorder, x1, y1, x2, y2, &old);
    // The functions keep the level as a plain pointer, so they are good only while lvl_ still owns
    // that level.
    level* lvl = lvl_.get();
    const std::vector<int> layers{zorder};
    execute_command(
        [=]() {
            lvl->add_tile_rect(zorder, x1, y1, x2, y2, tile_id);
            lvl->start_rebuild_tiles_in_background(layers);
        },
        [=]() {
            lvl->add_tile_rect_vector(zorder, x1, y1, x2, y2, old);
            lvl->start_rebuild_tiles_in_background(layers);
        });
    if (layers_dialog_) rebuild_side_dialog(*layers_dialog_);
}

void editor::add_tile_rect(int x1, int y1, int x2, int y2) {
    const tileset& t = tilesets[cur_tileset_];
    const point d = parallax_shift(t, xpos_, ypos_);
    // Tested here as well as in the call below, so that a refused rectangle does not change the
    // layer's speed either.
    if (!check_tile_rect(x1 + d.x, y1 + d.y, x2 + d.x, y2 + d.y)) return;
    add_tile_rect(t.zorder, t.type, x1 + d.x, y1 + d.y, x2 + d.x, y2 + d.y);
    lvl_->set_tile_layer_speed(t.zorder, t.x_speed, t.y_speed);
}

void editor::remove_tile_rect(int x1, int y1, int x2, int y2) {
    // The tiles of all layers are cleared, but the rectangle is shifted once, by the speed of the
    // current tileset.
    const point d = parallax_shift(tilesets[cur_tileset_], xpos_, ypos_);
    x1 += d.x, x2 += d.x, y1 += d.y, y2 += d.y;
    if (!check_tile_rect(x1, y1, x2, y2)) return;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    std::map<int, std::vector<std::string>> old;
    lvl_->get_all_tile_rect(x1, y1, x2, y2, &old);
    level* lvl = lvl_.get();
    execute_command(
        [=]() {
            lvl->clear_tile_rect(x1, y1, x2, y2);
            lvl->start_rebuild_tiles_in_background({});
        },
        [=]() {
            // The old tiles are kept by layer, so undo writes them back one layer at a time before
            // a single rebuild.
            for (const auto& layer : old)
                lvl->add_tile_rect_vector(layer.first, x1, y1, x2, y2, layer.second);
            lvl->start_rebuild_tiles_in_background({});
        });
}

void editor::select_magic_wand(int x, int y) {
    tile_selection selection;
    // With Ctrl the region is added to the current selection, otherwise it replaces it. Cells in
    // both appear twice, which does not disturb the binary search.
    if (ctrl_held()) selection = tile_selection_;
    const std::vector<point> region = lvl_->get_solid_contiguous_region(x, y);
    selection.insert(selection.end(), region.begin(), region.end());
    sort_selection(&selection);
    const tile_selection old = tile_selection_;
    execute_command([this, selection]() { set_selection(selection); },
                    [this, old]() { set_selection(old); });
}

void editor::select_tile_rect(int x1, int y1, int x2, int y2) {
    tile_selection selection;
    if (shift_held()) selection = tile_selection_;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // A drag of at most 8 pixels in both directions counts as a click: it adds no cells, so
    // without Shift it clears the selection.
    if (x2 - x1 > 8 || y2 - y1 > 8) {
        if (!check_tile_rect(x1, y1, x2, y2)) return;
        // Covers each cell the rectangle touches. For x from 40 to 100 the columns run from 32 /
        // 32 = 1 up to but not including 128 / 32 = 4, that is 1, 2 and 3. Snapping first makes
        // the division exact for negative positions too.
        for (int i = snap_to_grid(x1) / 32; i < snap_to_grid(x2 + 32) / 32; ++i)
            for (int j = snap_to_grid(y1) / 32; j < snap_to_grid(y2 + 32) / 32; ++j)
                selection.push_back(point(i, j));
        sort_selection(&selection);
    }
    const tile_selection old = tile_selection_;
    execute_command([this, selection]() { set_selection(selection); },
                    [this, old]() { set_selection(old); });
}

// Saving.

namespace {

// The level's text as its file holds it; false, reported, when it could not be written.
bool write_level_file(level& lvl, const std::string& id, bool drop_cycle) {
    ksn::node_ptr node = lvl.write();
    // Dropped when the edited level itself is saved; a neighbour is written with whatever cycle it
    // has.
    if (drop_cycle) node->erase_attr("cycle");
    std::string path;
    try {
        path = package::get_level_filename(id);
    } catch (const level_name_error& e) {
        report("Could not save level " + id + ": " + e.what());
        return false;
    }
    if (!sys::write_file(path, ksn::output(node))) {
        report("Could not save level " + id + ": " + path + " cannot be written");
        return false;
    }
    return true;
}

// Makes the neighbour's portal on the given side lead back to the level; true when that
// neighbour needed nothing or was written.
bool point_neighbour_back(const std::string& neighbour, const std::string& id, bool next) {
    try {
        const level_ptr other = load_level_to_read(neighbour);
        // With next true, the neighbour is the one before this level: if b is saved and its
        // previous level is a, then a's next level must be b. A link that already fits spares the
        // file a rewrite.
        if ((next ? other->next_level() : other->previous_level()) == id) return true;
        if (next) {
            other->set_next_level(id);
        } else {
            other->set_previous_level(id);
        }
        return write_level_file(*other, neighbour, false);
    } catch (const std::exception& e) {
        report("Could not point level " + neighbour + " back at " + id + ": " + e.what());
        return false;
    }
}

}  // namespace

level_ptr load_level_to_read(const std::string& id) {
    // A name that is no level file would end the program when built.
    const std::string problem = level_name_problem(id);
    // Failure is thrown rather than returned as null; point_neighbour_back turns it into a
    // message. Unlike the constructor of editor, this does not make the level current.
    if (!problem.empty()) throw level_name_error(problem);
    if (!sys::file_exists(package::get_level_filename(id)))
        throw level_name_error("there is no such level");
    level_ptr lvl(new level(id, level::from_file()));
    lvl->finish_loading();
    return lvl;
}

bool editor::save_level() {
    // Ghosts are objects in the level, so they have to be out before write() or they would end up
    // in the file.
    remove_ghost_objects();
    ghost_objects_.clear();
    diagnostics::out() << "GET LEVEL FILENAME: " << filename_ << "\n";
    bool ok = write_level_file(*lvl_, filename_, true);
    // The flags are reset only when the level's own file was written; the neighbours are tried in
    // either case.
    if (ok) {
        level_changed_ = 0;
        unsaved_ = false;
    }
    const std::string id = lvl_->id();
    // A neighbour that failed leaves the level unsaved, so that the next save tries it again.
    if (!lvl_->previous_level().empty() && !point_neighbour_back(lvl_->previous_level(), id, true))
        ok = false, unsaved_ = true;
    if (!lvl_->next_level().empty() && !point_neighbour_back(lvl_->next_level(), id, false))
        ok = false, unsaved_ = true;
    return ok;
}

bool editor::confirm_quit() {
    // True means the editor may close. The answers are positions in names: 0 saves, 1 leaves
    // without saving, 2 stays.
    if (!unsaved_) return true;
    const int w = graphics::screen_width(), h = graphics::screen_height();
    gui::dialog d(w / 2 - 140, h / 2 - 100, 280, 200);
    int answer = 0;
    d.add_widget(gui::widget_ptr(new gui::label("Do you want to save the level?",
                                                graphics::color_white(), 14)),
                 gui::dialog::MOVE_DOWN);
    gui::grid_ptr buttons(new gui::grid(3));
    const char* names[] = {"Yes", "No", "Cancel"};
    for (int i = 0; i < 3; ++i) {
        buttons->add_col(gui::widget_ptr(new gui::button(
            gui::widget_ptr(new gui::label(names[i], graphics::color_white(), 14)),
            [&d, &answer, i]() { set_int_and_close_dialog(&d, &answer, i); })));
    }
    d.add_widget(buttons, gui::dialog::MOVE_DOWN);
    d.show_modal();
    // Escape is the designer's way back to the editor, as Cancel is.
    if (d.cancelled() || answer == 2) return false;
    // A failed save gives false, so the editor stays open with the unsaved work.
    if (answer == 0) return save_level();
    return true;
}

void editor::quit() {
    if (confirm_quit()) done_ = true;
}

bool editor::change_level_filename(const std::string& name) {
    const std::string problem = level_name_problem(name);
    // The name is tested before anything is altered, so a refused one leaves the editor under its
    // old name.
    if (!problem.empty() || name.empty()) {
        report("Cannot save the level as \"" + name + "\": " +
               (problem.empty() ? std::string("the name is empty") : problem));
        return false;
    }
    // The old entry goes while filename_ still holds its key, and before the new one is set, so
    // that saving under the same name keeps the editor listed.
    editors.erase(filename_);
    editors[name] = this;
    filename_ = name;
    // The level takes the new name as its id, so that its neighbours are pointed at the new file.
    lvl_->set_id(name);
    const bool ok = save_level();
    g_last_edited_level() = name;
    return ok;
}

void editor::remove_ghost_objects() {
    // Leaves the list itself as it is; save_level clears it afterwards.
    for (const entity_ptr& g : ghost_objects_)
        lvl_->remove_character(g);
}

void editor::edit_current_object() {
    const editor_hooks& hooks = get_editor_hooks();
    if (!hooks.edit_object_type || cur_object_ < 0 || cur_object_ >= int(enemy_types.size()))
        return;
    {
        // The inner block ends this scope object as soon as the object editor returns, before the
        // types are read again.
        preferences::editor_screen_size_scope scope;
        hooks.edit_object_type(enemy_types[size_t(cur_object_)].node->attr("type").str());
    }
    // Edited pictures show in the palette and the level once the types are read again.
    custom_object_type::invalidate_all_objects();
    load_enemy_types();
    // The new list may be shorter: position 9 in a list that now has 7 types wraps to 0.
    set_object(cur_object_);
}

void editor::create_new_object() {
    const editor_hooks& hooks = get_editor_hooks();
    if (!hooks.new_object_type) return;
    hooks.new_object_type();
    load_enemy_types();
    set_object(cur_object_);
}

void editor::download_stats() {
    if (!stats::download(lvl_->id())) {
        debug_console::add_message("Download of stats failed");
        return;
    }
    debug_console::add_message("Got latest stats from the server");
    // Stats that arrive but cannot be read are reported and leave the editor running.
    try {
        load_stats();
    } catch (const std::exception&) {
        debug_console::add_message("Error parsing stats");
        diagnostics::out() << "ERROR LOADING STATS\n";
    }
}

void editor::show_stats() {
    editor_dialogs::editor_stats_dialog d(*this);
    d.show_modal();
}

int editor::editor_menu_height() const {
    return editor_menu_dialog_ ? editor_menu_dialog_->height() : 0;
}

// Small helpers of the tools and dialogs.

int snap_to_grid(int n) {
    // Clears the low five bits, which rounds down to a multiple of 32 below zero too: 45 becomes
    // 32 and -1 becomes -32, where dividing by 32 and multiplying back would give 0.
    return n & ~31;
}

bool is_near_rect_top_edge(const rect& r, int x, int y, int zoom) {
    // The margin grows with the zoom: 6 at zoom 1, 12 at zoom 2. It also reaches past the corners,
    // so near a corner a horizontal and a vertical edge test can both hold.
    const int m = 6 * zoom;
    return r.x() - m <= x && x <= r.x2() + m && r.y() - m <= y && y <= r.y() + m;
}

bool is_near_rect_bottom_edge(const rect& r, int x, int y, int zoom) {
    const int m = 6 * zoom;
    return r.x() - m <= x && x <= r.x2() + m && r.y2() - m <= y && y <= r.y2() + m;
}

bool is_near_rect_left_edge(const rect& r, int x, int y, int zoom) {
    const int m = 6 * zoom;
    return r.y() - m <= y && y <= r.y2() + m && r.x() - m <= x && x <= r.x() + m;
}

bool is_near_rect_right_edge(const rect& r, int x, int y, int zoom) {
    const int m = 6 * zoom;
    return r.y() - m <= y && y <= r.y2() + m && r.x2() - m <= x && x <= r.x2() + m;
}
