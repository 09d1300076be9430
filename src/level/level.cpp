/*
 * Keeps the current level in one process-wide pointer and lets formulas read and write a level's
 * state. Reads by slot number and by name meet in slot_value; a name without a slot is then tried
 * against a few fixed keys, character labels and finally level variables. Writes go by name, and
 * keys without a branch of their own become level variables. set_as_current_level must run before
 * current(), which is fatal without a level, and it also fits the video mode to the level.
 */
#include "level/level.hpp"

#include "foundation/asserts.hpp"
#include "foundation/preferences.hpp"
#include "graphics/frame.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "level/water.hpp"

namespace {

// Held until exit; making another level current may destroy the previous one.
level_ptr& current_level() {
    // Allocated and not deleted, so the last level is not torn down at exit, when other statics
    // its destructor needs may already be gone.
    static level_ptr* current = new level_ptr;
    return *current;
}

// Formulas address these by number, and level_slot_names lists the names by position, so both must
// change together; NUM_LEVEL_SLOTS stays last because get_value loops up to it.
enum LEVEL_SLOT {
    SLOT_CYCLE,
    SLOT_PLAYER,
    SLOT_IN_DIALOG,
    SLOT_LOCAL_PLAYER,
    SLOT_NUM_ACTIVE,
    SLOT_ACTIVE_CHARS,
    SLOT_CHARS,
    SLOT_PLAYERS,
    SLOT_IN_EDITOR,
    SLOT_ZOOM,
    SLOT_FOCUS,
    SLOT_GUI,
    SLOT_ID,
    SLOT_DIMENSIONS,
    NUM_LEVEL_SLOTS
};

variant entity_list(const std::vector<level_entity_ptr>& chars) {
    std::vector<variant> v;
    v.reserve(chars.size());
    for (const level_entity_ptr& c : chars)
        v.push_back(variant(c.get()));
    return variant(&v);
}

variant int_list(std::initializer_list<int> items) {
    std::vector<variant> v(items.begin(), items.end());
    return variant(&v);
}

struct start_up_screen {
    int width, height, virtual_width, virtual_height;
};

}  // namespace

// The reference holds no count: it is good until another level becomes current, unless the caller
// also keeps a level_ptr.
level& level::current() {
    FATAL_CHECK(current_level(), "Tried to query current level when there is none");
    return *current_level();
}

bool level::has_current() {
    return bool(current_level());
}

level::level(const std::string& id) : formula_callable(true), id_(id) {}

// A rebuild still running on the worker must be cut loose first, or its result would be merged
// into a destroyed level.
level::~level() {
    forget_background_rebuild();
}

void level::set_as_current_level() {
    // The reference count sits in the object itself, so a pointer can be made from this; the level
    // must live on the heap.
    current_level() = level_ptr(this);
    frame::set_color_palette(palettes_used_);

    // Read once, on the first call, before the code below overwrites these preferences. After a
    // 640x480 level, one with resolution 0 thus gets the start-up size back, say 1024x768, and not
    // 640x480.
    static const start_up_screen start = {
        preferences::actual_screen_width(), preferences::actual_screen_height(),
        preferences::virtual_screen_width(), preferences::virtual_screen_height()};
    // A screen scaled at start-up keeps its size.
    if (editor_ || start.width != start.virtual_width) return;
    if (x_resolution_ == 0) x_resolution_ = start.width;
    if (y_resolution_ == 0) y_resolution_ = start.height;
    if (x_resolution_ == preferences::actual_screen_width() &&
        y_resolution_ == preferences::actual_screen_height()) {
        return;
    }
    // On failure the preferences keep describing the mode still in use.
    if (!graphics::set_video_mode(x_resolution_, y_resolution_)) return;
    preferences::set_actual_screen_width(x_resolution_);
    preferences::set_virtual_screen_width(x_resolution_);
    preferences::set_actual_screen_height(y_resolution_);
    preferences::set_virtual_screen_height(y_resolution_);
}

// Compares addresses without dereferencing e, so it can be asked about a pointer whose object may
// be gone.
bool object_in_current_level(const level_entity* e) {
    const level_ptr& lvl = current_level();
    if (!lvl) return false;
    for (const level_entity_ptr& c : lvl->get_chars()) {
        if (c.get() == e) return true;
    }
    return false;
}

const std::vector<std::string>& level_slot_names() {
    static const std::vector<std::string>* names = new std::vector<std::string>{
        "cycle",        "player", "in_dialog", "local_player", "num_active",
        "active_chars", "chars",  "players",   "in_editor",    "zoom",
        "focus",        "gui",    "id",        "dimensions"};
    return *names;
}

const game_logic::formula_callable_definition* level_callable_definition() {
    static const game_logic::formula_callable_definition_ptr def =
        game_logic::create_formula_callable_definition(level_slot_names().begin(),
                                                       level_slot_names().end());
    return def.get();
}

variant level::slot_value(int slot) const {
    switch (slot) {
        case SLOT_CYCLE:
            return variant(cycle_);
        // The key "player" gives the player last touched, "local_player" the level's own; the two
        // can differ.
        case SLOT_PLAYER:
            return variant(last_touched_player_.get());
        case SLOT_IN_DIALOG:
            return variant(in_dialog_ ? 1 : 0);
        case SLOT_LOCAL_PLAYER:
            return variant(player_.get());
        case SLOT_NUM_ACTIVE:
            return variant(int(active_chars_.size()));
        case SLOT_ACTIVE_CHARS:
            return entity_list(active_chars_);
        case SLOT_CHARS:
            return entity_list(chars_);
        case SLOT_PLAYERS:
            return entity_list(players_);
        case SLOT_IN_EDITOR:
            return variant(editor_ ? 1 : 0);
        case SLOT_ZOOM:
            return variant(zoom_level_);
        case SLOT_FOCUS:
            return entity_list(focus_override_);
        case SLOT_GUI:
            // The HUD's scratch object, which its own formulas read as "object".
            return gui_algorithm_ ? gui_algorithm_->get_value("object") : variant();
        case SLOT_ID:
            return variant(id_);
        case SLOT_DIMENSIONS:
            return int_list({boundaries_.x(), boundaries_.y(), boundaries_.x2(), boundaries_.y2()});
    }
    FATAL_ERROR("BAD SLOT IN GET_VALUE FROM LEVEL " << slot);
}

variant level::get_value_by_slot(int slot) const {
    return slot_value(slot);
}

variant level::get_value(const std::string& key) const {
    static const std::map<std::string, int>* slots = [] {
        auto* m = new std::map<std::string, int>;
        for (int i = 0; i < NUM_LEVEL_SLOTS; ++i)
            (*m)[level_slot_names()[i]] = i;
        return m;
    }();
    const auto slot = slots->find(key);
    if (slot != slots->end()) return slot_value(slot->second);

    if (key == "time_freeze") return variant(time_freeze_);
    if (key == "chars_immune_from_freeze") return entity_list(chars_immune_from_freeze_);
    if (key == "segment_width") return variant(segment_width_);
    if (key == "segment_height") return variant(segment_height_);
    if (key == "num_segments") return variant(int(sub_levels_.size()));
    if (key == "camera_position") {
        // No frame has been drawn yet: the camera is still at the origin.
        return int_list({0, 0, graphics::screen_width(), graphics::screen_height()});
    }

    // Labels come before variables, and slots before both: a variable named like a labelled
    // character cannot be read by that name.
    const auto labelled = chars_by_label_.find(key);
    if (labelled != chars_by_label_.end()) return variant(labelled->second.get());
    const auto var = vars_.find(key);
    if (var != vars_.end()) return var->second;
    return variant();
}

// Takes one entity or a list, keeping order and duplicates and skipping whatever is not a
// level_entity. A value without entities gives an empty list, which is how a focus override is
// cleared.
std::vector<level_entity_ptr> level::read_entities(const variant& value) const {
    std::vector<level_entity_ptr> out;
    const auto take = [&out](const variant& v) {
        if (!v.is_callable()) return;
        const level_entity* e = dynamic_cast<const level_entity*>(v.as_callable());
        if (e) out.push_back(level_entity_ptr(const_cast<level_entity*>(e)));
    };
    if (value.is_list()) {
        for (std::size_t i = 0; i < value.num_elements(); ++i)
            take(value[i]);
    } else {
        take(value);
    }
    return out;
}

void level::set_value(const std::string& key, const variant& value) {
    if (key == "lock_screen") {
        if (value.is_list()) {
            lock_screen_.reset(new point(value[0].as_int(), value[1].as_int()));
        } else {
            lock_screen_.reset();
        }
    } else if (key == "zoom") {
        zoom_level_ = value.as_int();
    } else if (key == "focus") {
        focus_override_ = read_entities(value);
    } else if (key == "in_dialog") {
        in_dialog_ = value.as_bool();
    } else if (key == "time_freeze") {
        time_freeze_ = value.as_int();
    } else if (key == "chars_immune_from_freeze") {
        chars_immune_from_freeze_ = read_entities(value);
    } else if (key == "dimensions") {
        FATAL_CHECK_EQ(value.num_elements(), 4);
        const int x = value[0].as_int(), y = value[1].as_int();
        // The value holds two corners while rect wants a size: [10, 20, 110, 70] becomes x 10, y
        // 20, width 100, height 50.
        boundaries_ = rect(x, y, value[2].as_int() - x, value[3].as_int() - y);
    } else {
        vars_[key] = value;
    }
}

int level::current_difficulty() const {
    return last_touched_player_ ? last_touched_player_->difficulty() : 0;
}

// Without water the outputs stay untouched.
bool level::is_underwater(const rect& r, rect* area_rect, variant* obj) const {
    return water_ && water_->is_underwater(r, area_rect, obj);
}

water& level::get_or_create_water() {
    if (!water_) water_.reset(new water);
    return *water_;
}

// Relies on solid_cell_of rounding down: 70 lies in cell 2 and gives 64, and -1 gives -32 rather
// than 0.
int round_to_tile(int x) {
    return 32 * solid_cell_of(x);
}

bool tile_zorder_equals(const level_tile& t, int zorder) {
    return t.base_zorder == zorder;
}

// Left and top edges are inside, right and bottom edges outside: with r from 0 to 64, a tile at x
// 63 is in and one at 64 is out, however far its picture reaches.
bool tile_outside_rect(const rect& r, const level_tile& t) {
    return t.x < r.x() || t.y < r.y() || t.x >= r.x2() || t.y >= r.y2();
}
