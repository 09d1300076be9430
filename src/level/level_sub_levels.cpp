// Sub-levels placed into a level at an offset, segments cut from a level at the end of loading,
// and the second loading phase.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ios>
#include <string>

#include "formula/formula_callable.hpp"
#include "formula/formula_expression.hpp"
#include "formula/ksn_formula_callable.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/geometry.hpp"
#include "foundation/string_utils.hpp"
#include "graphics/level_compilation_mode.hpp"
#include "graphics/texture.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/load_level.hpp"

namespace {

// Every segment is a copy of the level; a level file asking for more is played uncut.
const long long max_segments = 1024;

// The events the level fires by number.
const int event_start_level = 0;
const int event_cosmic_shift = 31;

// The address id a stored level wrote for an object: hexadecimal, 0 when absent.
int64_t address_id(const ksn::node& n) {
    return std::strtoll(n.attr("_addr").str().c_str(), nullptr, 16);
}

// Turns verbatim strings off when the objects are created, also when creating them throws.
struct verbatim_strings_scope {
    explicit verbatim_strings_scope(bool verbatim) {
        if (verbatim) game_logic::set_verbatim_strings(true);
    }
    ~verbatim_strings_scope() { game_logic::set_verbatim_strings(false); }
};

bool contains(const std::vector<level_entity_ptr>& v, const level_entity_ptr& c) {
    return std::find(v.begin(), v.end(), c) != v.end();
}

long long pieces(long long length, long long piece) {
    return length <= 0 ? 0 : (length + piece - 1) / piece;
}

}  // namespace

void level::add_sub_level(const std::string& name, int x, int y, bool add_objects) {
    const auto found = sub_levels_.find(name);
    FATAL_CHECK(found != sub_levels_.end(), "SUB LEVEL NOT FOUND: " << name);
    sub_level_data& sub = found->second;
    if (sub.active && add_objects) remove_sub_level(name);

    sub.xoffset = x - sub.xbase;
    sub.yoffset = y - sub.ybase;
    diagnostics::out() << "ADDING SUB LEVEL: " << name << "(" << sub.lvl->boundaries() << ") "
                       << sub.xbase << ", " << sub.ybase << " -> " << sub.xoffset << ", "
                       << sub.yoffset << "\n";
    sub.active = true;
    // The sub-level's flat rectangles stay in its own coordinates: the layer drawing translates
    // them with its tiles.

    if (add_objects) {
        const int difficulty = current_difficulty();
        // A copy: the copies' events may change the sub-level's characters.
        const std::vector<level_entity_ptr> originals = sub.lvl->get_chars();
        for (const level_entity_ptr& original : originals) {
            if (original->is_human()) continue;
            const level_entity_ptr c = original->clone_character();
            if (!c) continue;
            relocate_object(c, c->x() + sub.xoffset, c->y() + sub.yoffset);
            if (!c->appears_at_difficulty(difficulty)) continue;
            add_character(c);
            c->handle_event(event_start_level);
            sub.objects.push_back(c);
        }
    }
    rebuild_merged_solidity();
}

void level::drop_sub_level_objects(sub_level_data& sub) {
    for (const level_entity_ptr& c : sub.objects) {
        if (!contains(active_chars_, c)) remove_character(c);
    }
    sub.objects.clear();
}

void level::remove_sub_level(const std::string& name) {
    const auto found = sub_levels_.find(name);
    FATAL_CHECK(found != sub_levels_.end(), "SUB LEVEL NOT FOUND: " << name);
    sub_level_data& sub = found->second;
    if (!sub.active) return;
    drop_sub_level_objects(sub);
    sub.active = false;
    // Its solidity leaves with it.
    rebuild_merged_solidity();
}

void level::shift_level_position(int xshift, int yshift) {
    const game_logic::map_formula_callable_ptr arg(new game_logic::map_formula_callable);
    arg->add("xshift", variant(xshift));
    arg->add("yshift", variant(yshift));
    // A copy: the event handlers may add or remove characters.
    const std::vector<level_entity_ptr> chars = chars_;
    for (const level_entity_ptr& c : chars) {
        c->shift_position(xshift, yshift);
        c->handle_event(event_cosmic_shift, arg.get());
    }
    boundaries_ =
        rect(boundaries_.x() + xshift, boundaries_.y() + yshift, boundaries_.w(), boundaries_.h());
    for (auto& entry : sub_levels_) {
        const sub_level_data& sub = entry.second;
        if (!sub.active) continue;
        add_sub_level(entry.first, xshift + sub.xbase + sub.xoffset,
                      yshift + sub.ybase + sub.yoffset, false);
    }
    screen_position& camera = last_draw_position();
    camera.x += 100 * xshift;
    camera.y += 100 * yshift;
    camera.focus_x += xshift;
    camera.focus_y += yshift;
}

std::vector<level::sub_level_data> level::cut_segments() {
    const long long seg_w = segment_width_ > 0 ? segment_width_ : boundaries_.w();
    const long long seg_h = segment_height_ > 0 ? segment_height_ : boundaries_.h();
    std::vector<sub_level_data> segments;
    if (seg_w <= 0 || seg_h <= 0) return segments;
    const long long count = pieces(boundaries_.w(), seg_w) * pieces(boundaries_.h(), seg_h);
    if (count > max_segments) {
        diagnostics::out() << "ERROR: IN LEVEL " << id_
                           << " THE KEYS \"segment_width\" AND \"segment_height\" CUT IT INTO "
                           << count << " SEGMENTS, OVER " << max_segments << "; IT IS NOT CUT\n";
        return segments;
    }

    // Each segment copies only the tiles it keeps; the level keeps none.
    std::vector<level_tile> tiles;
    tiles.swap(tiles_);
    for (long long y = boundaries_.y(); y < boundaries_.y2(); y += seg_h) {
        for (long long x = boundaries_.x(); x < boundaries_.x2(); x += seg_w) {
            // The last row and column may reach past the boundaries, though not past the ints.
            const rect area(int(x), int(y), int(std::min<long long>(seg_w, INT_MAX - x)),
                            int(std::min<long long>(seg_h, INT_MAX - y)));
            level_ptr seg(new level(*this));
            seg->boundaries_ = area;
            for (const level_tile& t : tiles) {
                if (!tile_outside_rect(area, t)) seg->tiles_.push_back(t);
            }
            // The file's solid rectangles, cut to the segment, come first, as when the level
            // was built.
            seg->solid_rects_.clear();
            for (const solid_rect& s : solid_rects_) {
                if (!rects_intersect(s.r, area)) continue;
                solid_rect part = s;
                part.r = intersection_rect(s.r, area);
                seg->solid_rects_.push_back(part);
                seg->add_solid_rect(part.r.x(), part.r.y(), part.r.x2(), part.r.y2(), s.friction,
                                    s.traction, s.damage);
            }
            for (const level_tile& t : seg->tiles_)
                seg->add_tile_solid(t);
            seg->prepare_tiles_for_drawing();

            sub_level_data record;
            record.lvl = seg;
            record.xbase = int(x);
            record.ybase = int(y);
            segments.push_back(record);
        }
    }

    const std::vector<level_entity_ptr> chars = chars_;
    for (const level_entity_ptr& c : chars) {
        if (!c->is_human()) remove_character(c);
    }
    solid_.clear();
    standable_.clear();
    prepare_tiles_for_drawing();
    for (std::size_t i = 0; i < segments.size(); ++i)
        sub_levels_[std::to_string(i)] = segments[i];
    return segments;
}

void level::create_pending_characters() {
    for (const ksn::const_node_ptr& node : ksn_chars_) {
        if (node->name() != "serialized_objects") continue;
        for (auto c = node->begin_child("character"); c != node->end_child("character"); ++c) {
            const level_hooks& hooks = get_level_hooks();
            const level_entity_ptr obj =
                hooks.build_character ? hooks.build_character(c->second) : nullptr;
            const int64_t id = address_id(*c->second);
            ksn_formula_callable_read_scope::register_loaded_object(id, obj);
            diagnostics::out() << "DESERIALIZED: " << std::hex << id << std::dec << "\n";
        }
    }

    for (const ksn::const_node_ptr& node : ksn_chars_) {
        if (node->name() == "serialized_objects") continue;
        const std::size_t before = chars_.size();
        load_character(node);
        // A node that built nothing has no character to register or attach to.
        if (chars_.size() == before) continue;
        const level_entity_ptr c = chars_.back();
        ksn_formula_callable_read_scope::register_loaded_object(address_id(*node), c);

        const std::string attached = node->attr("attached_objects").str();
        if (attached.empty()) continue;
        diagnostics::out() << "LOADING ATTACHED: " << attached << "\n";
        std::vector<level_entity_ptr> objects;
        for (const std::string& id : util::split(attached)) {
            diagnostics::out() << "ATTACHED: " << id << "\n";
            const game_logic::formula_callable_ptr obj =
                ksn_formula_callable_read_scope::get_loaded_object(
                    std::strtoll(id.c_str(), nullptr, 16));
            level_entity* e = dynamic_cast<level_entity*>(obj.get());
            if (!e) continue;
            diagnostics::out() << "GOT ATTACHED\n";
            objects.push_back(level_entity_ptr(e));
        }
        c->set_attached_objects(objects);
    }
}

void level::finish_loading() {
    std::vector<sub_level_data> segments;
    if ((segment_width_ > 0 || segment_height_ > 0) && !editor_ && !level_compilation_mode) {
        segments = cut_segments();
    }
    // The rebuild after adding a sub-level starts from the level's own solidity.
    if (!sub_levels_.empty()) {
        solid_base_ = solid_;
        standable_base_ = standable_;
    }
    // A level built on a preload thread queued its textures' uploads.
    graphics::texture::build_textures_from_worker_threads();

    // References to serialized objects are resolved when the scope closes, after the
    // characters have moved into their segments.
    const ksn_formula_callable_read_scope read_scope;
    {
        const verbatim_strings_scope verbatim(editor_ || level_compilation_mode);
        create_pending_characters();
    }
    ksn_chars_.clear();

    const level_hooks& hooks = get_level_hooks();
    if (hooks.controls_new_level) {
        hooks.controls_new_level(cycle_, players_.empty() ? 1 : int(players_.size()),
                                 hooks.multiplayer_slot ? hooks.multiplayer_slot() : 0);
    }

    if (!left_portal_.level_dest.empty()) preload_level_ksn(left_portal_.level_dest);
    if (!right_portal_.level_dest.empty()) preload_level_ksn(right_portal_.level_dest);

    for (const sub_level_data& seg : segments) {
        const rect& area = seg.lvl->boundaries();
        const std::vector<level_entity_ptr> chars = chars_;
        for (const level_entity_ptr& c : chars) {
            if (c->is_human()) continue;
            if (!point_in_rect(c->midpoint(), area)) continue;
            seg.lvl->add_character(c);
            // Out of its group too, or the group would still process it here.
            erase_char(c);
        }
    }
}
