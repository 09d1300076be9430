// The first loading phase: a level read from its level file.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_grammar.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "graphics/surface_palette.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/load_level.hpp"
#include "level/water.hpp"

namespace {

// Sub-levels are levels too; a chain of them deeper than this is refused.
const size_t max_sub_level_depth = 16;
// The evaluation budget (steps, and elements made) of reading one variable of "vars", and of
// reading them all: a fixed part and a part for each byte of the stored text.
const long long vars_budget_per_value = 1000000;
const long long vars_budget_per_element = 10000000;
const long long vars_budget_per_byte = 16;
// The evaluation budget of folding a formula of the file ("camera_rotation", water currents).
const long long level_formula_budget = 1000000;

// An upper bound of the compiled tile ids of the runs: each takes three characters at least.
size_t compiled_ids_at_most(const ksn::node& node) {
    size_t chars = 0;
    for (auto c = node.begin_child("compiled_tiles"); c != node.end_child("compiled_tiles"); ++c)
        chars += c->second->attr("tiles").str().size();
    return chars / 3;
}

// The names of the levels being constructed on this thread, outermost first.
std::vector<std::string>& levels_under_construction() {
    thread_local std::vector<std::string> names;
    return names;
}

struct construction_scope {
    explicit construction_scope(const std::string& name) {
        levels_under_construction().push_back(name);
    }
    ~construction_scope() { levels_under_construction().pop_back(); }
};

// The leading decimal number of the text; the default when the attribute is absent or empty.
int int_attr(const ksn::node& n, const std::string& key, int def) {
    if (!n.has_attr(key)) return def;
    return int(std::strtol(n.attr(key).str().c_str(), nullptr, 10));
}

bool flag_attr(const ksn::node& n, const std::string& key) {
    const std::string& s = n.attr(key).str();
    return s == "yes" || s == "true";
}

point point_attr(const ksn::node& n, const std::string& key) {
    const std::vector<std::string> items = util::split(n.attr(key).str());
    if (items.size() != 2) return point();
    return point(int(std::strtol(items[0].c_str(), nullptr, 10)),
                 int(std::strtol(items[1].c_str(), nullptr, 10)));
}

void report(const std::string& level_id, const std::string& key, const std::string& what) {
    diagnostics::out() << "ERROR: IN LEVEL " << level_id << " THE KEY \"" << key << "\" " << what
                       << "\n";
}

// A level name read from the file; empty, after a report, when it could lead outside the level
// folders or names no level file.
std::string level_name_attr(const std::string& level_id, const std::string& key,
                            const std::string& name) {
    const std::string problem = level_name_problem(name);
    if (problem.empty()) return name;
    report(level_id, key, "NAMES THE LEVEL '" + name + "', WHICH IS REFUSED: " + problem);
    return std::string();
}

// The formula of the text, or null after a report when it does not parse.
game_logic::const_formula_ptr formula_attr(const std::string& level_id, const std::string& key,
                                           const ksn::value& text) {
    if (text.str().empty()) return game_logic::const_formula_ptr();
    try {
        // Bracket faults throw instead of stopping the program; folding runs under a budget.
        game_logic::stored_value_reading reading;
        const game_logic::evaluation_budget budget(level_formula_budget, level_formula_budget);
        return game_logic::const_formula_ptr(new game_logic::formula(text));
    } catch (const game_logic::evaluation_budget_exceeded& e) {
        report(level_id, key, "FAILS AS IT IS READ (" + e.message + "); IT IS LEFT OUT");
    } catch (const game_logic::formula_error& e) {
        report(level_id, key, "DOES NOT PARSE AS A FORMULA (" + e.message + "); IT IS LEFT OUT");
    } catch (const type_error& e) {
        report(level_id, key, "FAILS AS IT IS READ (" + e.message + "); IT IS LEFT OUT");
    }
    return game_logic::const_formula_ptr();
}

bool is_human(const ksn::node& character) {
    return flag_attr(character, "is_human");
}

ksn::const_node_ptr first_child(const ksn::node& n, const std::string& name) {
    return n.get_child(name);
}

// The current version of a saved game made with an older engine, its saved player kept apart.
ksn::const_node_ptr upgrade_saved_game(const ksn::const_node_ptr& saved,
                                       ksn::const_node_ptr* player) {
    if (saved->attr("version").str() == preferences::version()) return saved;
    diagnostics::out() << "DIFFERENT VERSION LEVEL\n";
    for (auto c = saved->begin_child("character"); c != saved->end_child("character"); ++c) {
        if (is_human(*c->second)) {
            *player = c->second;
            break;
        }
    }
    ksn::const_node_ptr replacement = saved;
    if (saved->has_attr("id")) {
        const std::string id = saved->attr("id").str();
        const std::string problem = level_name_problem(id);
        if (problem.empty()) {
            replacement = load_level_ksn(id);
        } else {
            report("save", "id", "NAMES THE LEVEL '" + id + "', WHICH IS REFUSED: " + problem);
        }
    } else {
        std::vector<std::string> files;
        sys::get_files_in_dir("data/compiled/level/", &files, nullptr, true);
        for (const std::string& f : files) {
            if (f == "save.cfg" || f == "autosave.cfg") continue;
            const ksn::const_node_ptr doc = load_level_ksn(f);
            if (doc->attr("title").str() != saved->attr("title").str()) continue;
            replacement = doc;
            if (doc->attr("dimensions").str() == saved->attr("dimensions").str()) break;
        }
    }
    const ksn::const_node_ptr saved_objects = saved->get_child("serialized_objects");
    if (replacement != saved && saved_objects && replacement->get_child("serialized_objects")) {
        // The cached document serves every later load of the level: merge into a copy.
        ksn::node_ptr copy = ksn::deep_copy(replacement);
        const ksn::node_ptr target = copy->get_child("serialized_objects");
        for (auto c = saved_objects->begin_child("character");
             c != saved_objects->end_child("character"); ++c) {
            target->add_child(ksn::deep_copy(c->second));
        }
        replacement = copy;
    }
    return replacement;
}

}  // namespace

level::level(const std::string& level_cfg, from_file) : formula_callable(true), id_(level_cfg) {
    diagnostics::out() << "in level constructor...\n";
    const Uint32 start = SDL_GetTicks();
    const construction_scope scope(level_cfg);

    ksn::const_node_ptr node = load_level_ksn(level_cfg);
    FATAL_CHECK(node, "LOAD LEVEL KSN FOR " << level_cfg << " FAILED");
    if (node->has_attr("id")) {
        const std::string id = node->attr("id").str();
        // The id decides where the editor saves the level.
        if (level_name_problem(id).empty()) {
            id_ = id;
        } else {
            report(level_cfg, "id", "IS '" + id + "', WHICH IS REFUSED: " + level_name_problem(id));
        }
    }

    ksn::const_node_ptr saved_player;
    if (preferences::load_compiled() && (level_cfg == "save.cfg" || level_cfg == "autosave.cfg")) {
        node = upgrade_saved_game(node, &saved_player);
    }
    read_document(node, saved_player);

    const int ms = int(SDL_GetTicks() - start);
    if (get_level_hooks().record_load_time) get_level_hooks().record_load_time(id_, ms);
    diagnostics::out() << "done level constructor: " << ms << "\n";

    if (on_level_preload_thread()) {
        gui_deferred_ = true;
        gui_algo_str_ =
            node->attr("gui").str().empty() ? "default" : std::string(node->attr("gui").str());
    } else {
        read_gui(node->attr("gui").str());
    }

    read_sub_levels();
}

void level::read_deferred() {
    for (auto& s : sub_levels_)
        s.second.lvl->read_deferred();
    if (deferred_vars_) {
        read_vars(*deferred_vars_);
        deferred_vars_.reset();
    }
    if (!gui_deferred_) return;
    gui_deferred_ = false;
    read_gui(gui_algo_str_);
}

// A refused HUD leaves the level without one rather than ending the game.
void level::read_gui(const std::string& name) {
    gui_algo_str_ = name.empty() ? "default" : name;
    try {
        gui_algorithm_ = gui_algorithm::get(gui_algo_str_);
        gui_algorithm_->new_level();
    } catch (const gui_algorithm_error& e) {
        gui_algorithm_.reset();
        report(id_, "gui",
               "NAMES THE HUD '" + gui_algo_str_ + "', WHICH IS REFUSED: " + e.what() +
                   "; THE LEVEL HAS NO HUD");
    }
}

// Each value is read under a budget of its own, within one for the whole element, so that a few
// bytes can neither run for hours nor fill memory; both grow with the text, so that stored values
// of any size still read. A value beyond its budget reads null; one that meets a type error keeps
// its text, as a text that is no formula does.
void level::read_vars(const ksn::node& vars) {
    long long text = 0;
    for (auto a = vars.begin_attr(); a != vars.end_attr(); ++a)
        text += static_cast<long long>(a->second.str().size());
    const long long all = vars_budget_per_element + vars_budget_per_byte * text;
    const game_logic::evaluation_budget element(all, all);
    for (auto a = vars.begin_attr(); a != vars.end_attr(); ++a) {
        const std::string& stored = a->second.str();
        const long long own =
            vars_budget_per_value + vars_budget_per_byte * static_cast<long long>(stored.size());
        std::string failure;
        const variant& value = vars_[a->first] =
            game_logic::read_stored_value(stored, own, &failure);
        if (failure.empty()) continue;
        if (value.is_null()) {
            report(id_, "vars", "HAS THE VARIABLE '" + a->first + "', WHICH IS LEFT OUT: " +
                                    failure + "; IT READS NULL");
        } else {
            report(id_, "vars", "HAS THE VARIABLE '" + a->first + "', WHOSE FORMULA FAILS (" +
                                    failure + "); IT READS AS ITS TEXT");
        }
    }
}

void level::read_document(ksn::const_node_ptr doc, const ksn::const_node_ptr& saved_player) {
    const ksn::node& node = *doc;
    dark_color_ = graphics::color_transform(0, 0, 0, 0);
    if (flag_attr(node, "dark")) dark_ = true;
    if (node.has_attr("dark_color"))
        dark_color_ = graphics::color_transform(node.attr("dark_color").str());

    if (const ksn::const_node_ptr vars = first_child(node, "vars")) {
        if (on_level_preload_thread()) {
            deferred_vars_ = vars;
        } else {
            read_vars(*vars);
        }
    }

    segment_width_ = int_attr(node, "segment_width", 0);
    FATAL_CHECK(segment_width_ % 32 == 0, "segment_width in " << id_ << " is not divisible by 32");
    segment_height_ = int_attr(node, "segment_height", 0);
    FATAL_CHECK(segment_height_ % 32 == 0,
                "segment_height in " << id_ << " is not divisible by 32");

    music_ = node.attr("music").str();
    replay_data_ = node.attr("replay_data").str();
    cycle_ = int_attr(node, "cycle", 0);
    time_freeze_ = 0;
    x_resolution_ = int_attr(node, "x_resolution", 0);
    y_resolution_ = int_attr(node, "y_resolution", 0);
    title_ = node.attr("title").str();

    if (node.has_attr("dimensions")) {
        boundaries_ = rect(node.attr("dimensions").str());
    } else {
        boundaries_ = rect(0, 0, int_attr(node, "width", 800), int_attr(node, "height", 600));
    }
    if (node.has_attr("lock_screen")) {
        lock_screen_.reset(new point(point_attr(node, "lock_screen")));
    }
    if (node.has_attr("opaque_rects")) {
        for (const std::string& piece : util::split(node.attr("opaque_rects").str(), ':')) {
            opaque_rects_.push_back(rect(piece));
            diagnostics::out() << "OPAQUE RECT: " << piece << "\n";
        }
    }
    xscale_ = int_attr(node, "xscale", 100);
    yscale_ = int_attr(node, "yscale", 100);
    auto_move_camera_ = point_attr(node, "auto_move_camera");
    air_resistance_ = int_attr(node, "air_resistance", 20);
    water_resistance_ = int_attr(node, "water_resistance", 100);
    camera_rotation_ = formula_attr(id_, "camera_rotation", node.attr("camera_rotation"));
    for (const std::string& name : util::split(node.attr("preloads").str())) {
        const std::string checked = level_name_attr(id_, "preloads", name);
        if (!checked.empty()) preloads_.push_back(checked);
    }

    for (auto c = node.begin_child("solid_rect"); c != node.end_child("solid_rect"); ++c) {
        const ksn::node& n = *c->second;
        solid_rect s;
        s.r = rect(n.attr("rect").str());
        s.friction = int_attr(n, "friction", 100);
        s.traction = int_attr(n, "traction", 100);
        s.damage = int_attr(n, "damage", 0);
        if (solid_cells_covered(s.r) > max_solid_rect_cells) {
            report(id_, "solid_rect",
                   "HAS THE RECT " + n.attr("rect").str() + ", OVER " +
                       std::to_string(max_solid_rect_cells) + " CELLS; IT IS LEFT OUT");
            continue;
        }
        solid_rects_.push_back(s);
        add_solid_rect(s.r.x(), s.r.y(), s.r.x2(), s.r.y2(), s.friction, s.traction, s.damage);
    }

    read_tiles(node);

    if (node.has_attr("palettes")) {
        for (const std::string& name : util::split(node.attr("palettes").str())) {
            const int id = graphics::get_palette_id(name);
            // A refused palette name sets no bit.
            if (id >= 0 && id < 32) palettes_used_ |= 1u << id;
        }
    }
    if (node.has_attr("background_palette")) {
        background_palette_ = graphics::get_palette_id(node.attr("background_palette").str());
    }

    prepare_tiles_for_drawing();

    for (auto c = node.begin_child("character"); c != node.end_child("character"); ++c) {
        if (saved_player && is_human(*c->second)) continue;
        ksn_chars_.push_back(c->second);
    }
    if (saved_player) ksn_chars_.push_back(saved_player);
    if (const ksn::const_node_ptr objects = first_child(node, "serialized_objects")) {
        ksn_chars_.push_back(objects);
    }

    for (auto c = node.begin_child("portal"); c != node.end_child("portal"); ++c) {
        const ksn::node& n = *c->second;
        portal p;
        p.area = rect(n.attr("rect").str());
        p.level_dest = level_name_attr(id_, "portal level", n.attr("level").str());
        p.dest = point_attr(n, "dest");
        p.dest_starting_pos = n.attr("dest_starting_pos").str() == "yes";
        p.automatic = !n.has_attr("automatic") || flag_attr(n, "automatic");
        p.transition = n.attr("transition").str();
        portals_.push_back(p);
    }
    if (node.has_attr("next_level"))
        set_next_level(level_name_attr(id_, "next_level", node.attr("next_level").str()));
    if (node.has_attr("previous_level"))
        set_previous_level(
            level_name_attr(id_, "previous_level", node.attr("previous_level").str()));

    // The level drawing builds the background from these: an inline "background" child wins
    // over the "background" attribute, whose offset is read only with it.
    if (const ksn::const_node_ptr bg = first_child(node, "background")) {
        background_node_ = bg;
    } else if (node.has_attr("background")) {
        background_id_ = node.attr("background").str();
        background_offset_ = point_attr(node, "background_offset");
    }
    build_background();

    if (ksn::const_node_ptr w = first_child(node, "water")) {
        ksn::node_ptr checked;
        for (const char* key : {"current_x_formula", "current_y_formula"}) {
            if (w->has_attr(key) && !formula_attr(id_, std::string("water ") + key, w->attr(key))) {
                if (!checked) checked = ksn::deep_copy(w);
                checked->erase_attr(key);
            }
        }
        if (checked) w = checked;
        water_.reset(new water(w));
    }
    for (auto c = node.begin_child("script"); c != node.end_child("script"); ++c)
        read_movement_script(c->second);

    sub_levels_str_ = node.attr("sub_levels").str();
}

void level::read_tiles(const ksn::node& node) {
    diagnostics::out() << "building..." << SDL_GetTicks() << "\n";
    widest_tile_ = 0;
    highest_tile_ = 0;
    layers_.insert(0);
    for (auto c = node.begin_child("tile"); c != node.end_child("tile"); ++c) {
        const level_tile t = level_object::build_tile(c->second);
        // A tile of no known definition can neither collide nor be drawn.
        if (!t.object) continue;
        tiles_.push_back(t);
        file_tiles_.push_back(t);
        layers_.insert(t.zorder);
        add_tile_solid(t);
    }
    diagnostics::out() << "done building..." << SDL_GetTicks() << "\n";
    const size_t first_unsolid = tiles_.size();

    // The range of placed tiles each zorder's stored map built.
    std::map<int, std::pair<size_t, size_t>> built_by;
    for (auto c = node.begin_child("tile_map"); c != node.end_child("tile_map"); ++c) {
        tile_map m(c->second);
        const int z = m.zorder();
        const auto replaced = built_by.find(z);
        if (replaced != built_by.end()) {
            replaced_tile_maps_.push_back(
                {tile_maps_[z], std::vector<level_tile>(tiles_.begin() + replaced->second.first,
                                                        tiles_.begin() + replaced->second.second)});
        }
        tile_map& stored = tile_maps_[z];
        stored = m;
        const size_t before = tiles_.size();
        stored.build_tiles(&tiles_);
        built_by[z] = std::make_pair(before, tiles_.size());
        diagnostics::out() << "LAYER " << z << " BUILT " << (tiles_.size() - before) << " tiles\n";
    }
    diagnostics::out() << "done building tile_map..." << SDL_GetTicks() << "\n";

    num_compiled_tiles_ = int_attr(node, "num_compiled_tiles", 0);
    // More than the runs can hold would fail after reading them; fail before reserving.
    FATAL_CHECK(
        num_compiled_tiles_ <= 0 || size_t(num_compiled_tiles_) <= compiled_ids_at_most(node),
        "INCORRECT NUMBER OF COMPILED TILES");
    // A negative count reserves nothing; the runs then hold too many tiles.
    const size_t first_compiled = tiles_.size();
    tiles_.resize(first_compiled + size_t(std::max(num_compiled_tiles_, 0)));
    std::vector<level_tile>::iterator out = tiles_.begin() + first_compiled;
    for (auto c = node.begin_child("compiled_tiles"); c != node.end_child("compiled_tiles"); ++c) {
        read_compiled_tiles(c->second, out);
        ksn_compiled_tiles_.push_back(c->second);
    }
    FATAL_CHECK(out == tiles_.end(), "INCORRECT NUMBER OF COMPILED TILES");

    for (size_t i = first_unsolid; i < tiles_.size(); ++i) {
        add_tile_solid(tiles_[i]);
        layers_.insert(tiles_[i].zorder);
    }
    if (!std::is_sorted(tiles_.begin(), tiles_.end(), tile_layer_order)) {
        sort_tiles_in_layer_order(tiles_);
    }
}

void level::read_sub_levels() {
    for (const std::string& name : util::split(sub_levels_str_)) {
        const std::string file = name + ".cfg";
        const std::vector<std::string>& building = levels_under_construction();
        if (std::find(building.begin(), building.end(), file) != building.end()) {
            report(id_, "sub_levels",
                   "LISTS '" + name + "', WHICH HOLDS THIS LEVEL ITSELF; IT IS LEFT OUT");
            continue;
        }
        if (building.size() >= max_sub_level_depth) {
            report(id_, "sub_levels",
                   "LISTS '" + name + "', BEYOND " + std::to_string(max_sub_level_depth) +
                       " LEVELS OF SUB-LEVELS; IT IS LEFT OUT");
            continue;
        }
        if (!level_name_problem(file).empty()) {
            level_name_attr(id_, "sub_levels", file);
            continue;
        }
        sub_level_data& data = sub_levels_[name];
        data.lvl.reset(new level(file, from_file()));
        layers_.insert(data.lvl->layers().begin(), data.lvl->layers().end());
        data.active = false;
        data.xoffset = data.yoffset = 0;
    }
}
