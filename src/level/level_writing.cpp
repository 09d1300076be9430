// A live level written back as a "level" element that the constructor reads as the same level.
#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "formula/formula.hpp"
#include "formula/ksn_formula_callable.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "graphics/level_compilation_mode.hpp"
#include "graphics/surface_palette.hpp"
#include "level/background.hpp"
#include "level/level.hpp"
#include "level/water.hpp"

namespace {

const char* yes_no(bool b) {
    return b ? "yes" : "no";
}

ksn::node_ptr solid_rect_node(const level::solid_rect& s) {
    ksn::node_ptr n(new ksn::node("solid_rect"));
    n->set_attr("rect", s.r.to_string());
    n->set_attr("friction", std::to_string(s.friction));
    n->set_attr("traction", std::to_string(s.traction));
    n->set_attr("damage", std::to_string(s.damage));
    return n;
}

ksn::node_ptr portal_node(const level::portal& p) {
    ksn::node_ptr n(new ksn::node("portal"));
    n->set_attr("rect", p.area.to_string());
    n->set_attr("level", p.level_dest);
    n->set_attr("dest_starting_pos", yes_no(p.dest_starting_pos));
    n->set_attr("dest", p.dest.to_string());
    n->set_attr("automatic", yes_no(p.automatic));
    n->set_attr("transition", p.transition);
    return n;
}

ksn::node_ptr tile_node(const level_tile& t) {
    ksn::node_ptr n(new ksn::node("tile"));
    n->set_attr("x", std::to_string(t.x));
    n->set_attr("y", std::to_string(t.y));
    n->set_attr("zorder", std::to_string(t.zorder));
    n->set_attr("tile", t.object->id());
    if (t.face_right) n->set_attr("face_right", "yes");
    return n;
}

typedef std::tuple<int, int, int, bool, const level_object*> tile_key;

tile_key key_of(const level_tile& t) {
    return tile_key(t.x, t.y, t.zorder, t.face_right, t.object.get());
}

// The placed tiles of a level, as counts of equal tiles.
class placed_tiles {
public:
    explicit placed_tiles(const std::vector<level_tile>& tiles) {
        for (const level_tile& t : tiles)
            ++counts_[key_of(t)];
    }

    // Takes every tile of the list when all are placed; else takes none and says so.
    bool take_all(const std::vector<level_tile>& tiles) {
        std::map<tile_key, int> wanted;
        for (const level_tile& t : tiles)
            ++wanted[key_of(t)];
        for (const auto& w : wanted) {
            if (count(w.first) < w.second) return false;
        }
        for (const auto& w : wanted)
            counts_[w.first] -= w.second;
        return true;
    }

    // The tiles of the list that are still placed and have an id a "tile" child can name, in
    // the order of the placed tiles.
    std::vector<level_tile> take_each(const std::vector<level_tile>& order,
                                      const std::vector<level_tile>& tiles) {
        std::map<tile_key, int> wanted;
        for (const level_tile& t : tiles)
            ++wanted[key_of(t)];
        std::vector<level_tile> out;
        for (const level_tile& t : order) {
            const tile_key k = key_of(t);
            const auto w = wanted.find(k);
            if (w == wanted.end() || w->second == 0 || count(k) == 0) continue;
            --w->second;
            --counts_[k];
            if (!t.object->id().empty()) out.push_back(t);
        }
        return out;
    }

private:
    int count(const tile_key& k) const {
        const auto it = counts_.find(k);
        return it == counts_.end() ? 0 : it->second;
    }

    std::map<tile_key, int> counts_;
};

// The names of the set bits, lowest first.
std::string palette_names(unsigned mask) {
    std::vector<std::string> names;
    for (int bit = 0; bit < 32; ++bit) {
        if (mask & (1u << bit)) names.push_back(graphics::get_palette_name(bit));
    }
    return util::join(names);
}

}  // namespace

ksn::node_ptr level::write() {
    sort_tiles_in_layer_order(tiles_);
    // Every character and every object a written value refers to is recorded here.
    const ksn_formula_callable_serialization_scope scope;

    ksn::node_ptr res(new ksn::node("level"));
    res->set_attr("id", id_);
    res->set_attr("version", preferences::version());
    res->set_attr("title", title_);
    res->set_attr("music", music_);
    if (!replay_data_.empty()) res->set_attr("replay_data", replay_data_);
    res->set_attr("segment_width", std::to_string(segment_width_));
    res->set_attr("segment_height", std::to_string(segment_height_));
    if (x_resolution_ || y_resolution_) {
        res->set_attr("x_resolution", std::to_string(x_resolution_));
        res->set_attr("y_resolution", std::to_string(y_resolution_));
    }
    if (gui_algo_str_ != "default") res->set_attr("gui", gui_algo_str_);
    if (dark_) res->set_attr("dark", "yes");
    const std::string dark_color = dark_color_.to_string();
    if (dark_color != graphics::color_transform(0, 0, 0, 0).to_string()) {
        res->set_attr("dark_color", dark_color);
    }
    if (cycle_) res->set_attr("cycle", std::to_string(cycle_));
    if (!sub_levels_str_.empty()) res->set_attr("sub_levels", sub_levels_str_);
    res->set_attr("dimensions", boundaries_.to_string());
    res->set_attr("xscale", std::to_string(xscale_));
    res->set_attr("yscale", std::to_string(yscale_));
    res->set_attr("auto_move_camera", auto_move_camera_.to_string());
    res->set_attr("air_resistance", std::to_string(air_resistance_));
    res->set_attr("water_resistance", std::to_string(water_resistance_));
    res->set_attr("preloads", util::join(preloads_));
    if (lock_screen_) res->set_attr("lock_screen", lock_screen_->to_string());
    if (water_) res->add_child(water_->write());
    if (camera_rotation_) res->set_attr("camera_rotation", camera_rotation_->str());

    for (const solid_rect& s : solid_rects_)
        res->add_child(solid_rect_node(s));
    // Tiles a map or "tile" child written below places again on reading are taken from here.
    placed_tiles placed(tiles_);
    // Placed tiles that only "tile" children can carry.
    std::vector<level_tile> loose = file_tiles_;
    for (const auto& m : tile_maps_) {
        for (const replaced_tile_map& r : replaced_tile_maps_) {
            if (r.map.zorder() != m.first) continue;
            // A map some of whose tiles an edit removed would bring them back.
            if (!level_compilation_mode && placed.take_all(r.tiles)) {
                res->add_child(r.map.write());
            } else {
                loose.insert(loose.end(), r.tiles.begin(), r.tiles.end());
            }
        }
        ksn::node_ptr n = m.second.write();
        if (level_compilation_mode) {
            n->set_attr("tiles", "");
            n->set_attr("unique_tiles", "");
        }
        res->add_child(n);
    }

    if (level_compilation_mode && !tiles_.empty()) {
        // Left applied: the tiles name the compiled copies of the level's palettes.
        level_object::set_current_palette(palettes_used_);
        res->set_attr("num_compiled_tiles", std::to_string(write_compiled_runs(*res)));
        const std::vector<rect> opaque = find_opaque_rects();
        if (!opaque.empty()) {
            std::string text;
            for (const rect& r : opaque)
                text += r.to_string() + ":";
            res->set_attr("opaque_rects", text);
            diagnostics::out() << "RECTS: " << id_ << ": " << opaque.size() << "\n";
        }
    }

    for (const level_entity_ptr& c : chars_) {
        ksn::node_ptr n = c->write();
        res->add_child(n);
        ksn_formula_callable_serialization_scope::register_serialized_object(c.get(), n);
    }

    for (const portal& p : portals_)
        res->add_child(portal_node(p));
    if (!right_portal_.level_dest.empty()) res->set_attr("next_level", right_portal_.level_dest);
    diagnostics::out() << "PREVIOUS LEVEL: " << left_portal_.level_dest << "\n";
    if (!left_portal_.level_dest.empty()) {
        res->set_attr("previous_level", left_portal_.level_dest);
    }

    if (background_ && background_->id().empty()) {
        res->add_child(background_->write());
    } else if (background_ || !background_id_.empty()) {
        // A background that could not be read stays named, so that saving does not lose it.
        res->set_attr("background", background_ ? background_->id() : background_id_);
        res->set_attr("background_offset", background_offset_.to_string());
    }

    for (const auto& script : movement_scripts_)
        res->add_child(script.second->write());

    // The variables are serialised before the objects they refer to are written out, so that
    // an object only a variable refers to is written too.
    ksn::node_ptr vars;
    if (!vars_.empty()) {
        vars.reset(new ksn::node("vars"));
        for (const auto& v : vars_) {
            std::string text;
            v.second.serialize_to_string(text);
            vars->set_attr(v.first, text);
        }
    }
    res->add_child(scope.write_objects());

    // A level read with compiled runs has them among its placed tiles: in compilation mode they
    // are written once, with the others.
    if (num_compiled_tiles_ > 0 && !level_compilation_mode) {
        res->set_attr("num_compiled_tiles", std::to_string(num_compiled_tiles_));
        for (const ksn::const_node_ptr& n : ksn_compiled_tiles_)
            res->add_child(ksn::deep_copy(n));
    }
    if (palettes_used_) res->set_attr("palettes", palette_names(palettes_used_));
    if (background_palette_ != -1) {
        res->set_attr("background_palette", graphics::get_palette_name(background_palette_));
    }
    if (vars) res->add_child(vars);
    // In compilation mode the compiled runs hold every placed tile.
    if (!level_compilation_mode) {
        for (const level_tile& t : placed.take_each(tiles_, loose))
            res->add_child(tile_node(t));
    }
    return res;
}

namespace {
const std::size_t max_compiled_run_text = 64 << 20;
}

// The placed tiles are in layer order; every tile of a zorder lies on the 32-pixel grid that
// starts at the smallest x and y of the zorder's tiles.
int level::write_compiled_runs(ksn::node& res) const {
    std::string text;
    int count = 0;
    bool in_run = false;
    int zorder = 0, min_x = 0, min_y = 0;
    // Wide enough that stepping past the largest coordinate cannot wrap around.
    long long last_x = 0, last_y = 0;
    // Tiles far apart make a text of that many separators: a level may not ask for gigabytes.
    const auto pad = [&](char separator, long long& from, int to) {
        const long long steps = (to - from + 31) / 32;
        if (steps <= 0) return;
        FATAL_CHECK(text.size() + steps <= max_compiled_run_text,
                    "THE TILES OF ZORDER " << zorder << " SPAN TOO LARGE AN AREA TO COMPILE");
        text.append(std::size_t(steps), separator);
        from += 32 * steps;
    };
    const auto end_run = [&]() {
        if (!text.empty()) {
            ksn::node_ptr run(new ksn::node("compiled_tiles"));
            run->set_attr("zorder", std::to_string(zorder));
            run->set_attr("x", std::to_string(min_x));
            run->set_attr("y", std::to_string(min_y));
            run->set_attr("tiles", text);
            res.add_child(run);
            text.clear();
        }
    };
    for (size_t n = 0; n < tiles_.size();) {
        // Hidden by the drawing data and without solidity: nothing shows it or stands on it.
        if (tiles_[n].draw_disabled && tiles_[n].object->solid().empty()) {
            ++n;
            continue;
        }
        if (!in_run || tiles_[n].zorder != zorder) {
            end_run();
            in_run = true;
            zorder = tiles_[n].zorder;
            min_x = tiles_[n].x;
            min_y = tiles_[n].y;
            for (size_t k = n; k < tiles_.size() && tiles_[k].zorder == zorder; ++k) {
                min_x = std::min(min_x, tiles_[k].x);
                min_y = std::min(min_y, tiles_[k].y);
            }
            last_x = min_x;
            last_y = min_y;
        }
        if (last_y < tiles_[n].y) {
            pad('\n', last_y, tiles_[n].y);
            last_x = min_x;
        }
        pad(',', last_x, tiles_[n].x);
        FATAL_CHECK_EQ(last_x, tiles_[n].x);
        FATAL_CHECK_EQ(last_y, tiles_[n].y);
        const level_tile& cell = tiles_[n];
        for (bool first = true; n < tiles_.size() && tiles_[n].x == cell.x &&
                                tiles_[n].y == cell.y && tiles_[n].zorder == cell.zorder;
             ++n, first = false) {
            if (!first) text += "|";
            if (tiles_[n].face_right) text += "~";
            char id[4];
            tiles_[n].object->write_compiled_index(id);
            text.append(id, 3);
            ++count;
        }
        text += ",";
        last_x = cell.x + 32LL;
    }
    end_run();
    return count;
}

// Greedy: the largest rectangle of cells found first is taken until none covers 32 cells.
std::vector<rect> level::find_opaque_rects() const {
    std::set<point> cells;
    for (const level_tile& t : tiles_) {
        if (!t.object->opaque()) continue;
        const auto map = tile_maps_.find(t.zorder);
        // A layer without a map scrolls with the level, as the drawing has it.
        if (map == tile_maps_.end() ||
            (map->second.x_speed() == 100 && map->second.y_speed() == 100)) {
            cells.insert(point(t.x, t.y));
        }
    }
    // How many cells of the set lie at p and straight below it, up to the first missing one.
    const auto column_height = [&cells](point p, int at_most) {
        int h = 0;
        for (; h < at_most && cells.count(p); ++h)
            p.y += 32;
        return h;
    };

    std::vector<rect> result;
    diagnostics::out() << "BUILDING RECTS...\n";
    while (!cells.empty()) {
        rect best;
        for (const point& p : cells) {
            int h = column_height(p, INT_MAX);
            int columns = 1;
            while (cells.count(point(p.x + 32 * columns, p.y))) {
                h = std::min(h, column_height(point(p.x + 32 * columns, p.y), h));
                ++columns;
                const rect candidate(p.x, p.y, 32 * columns, 32 * h);
                if (long(candidate.w()) * candidate.h() > long(best.w()) * best.h()) {
                    best = candidate;
                }
            }
        }
        if (long(best.w()) * best.h() < 32 * 32 * 32) break;
        result.push_back(best);
        for (auto it = cells.begin(); it != cells.end();) {
            if (it->x >= best.x() && it->x < best.x2() && it->y >= best.y() && it->y < best.y2()) {
                it = cells.erase(it);
            } else {
                ++it;
            }
        }
    }
    diagnostics::out() << "DONE BUILDING RECTS...\n";
    return result;
}
