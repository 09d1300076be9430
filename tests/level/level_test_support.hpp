// Helpers shared by the level tests: tile definitions and levels built in code, and a character
// of our own that says what the level asks of it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ksn_node.hpp"
#include "graphics/frame.hpp"
#include "level/level.hpp"
#include "level/level_entity.hpp"
#include "tiles/level_object.hpp"

// A tile definition of the attributes (no image).
inline const_level_object_ptr tile_definition(const std::map<std::string, std::string>& attrs) {
    ksn::node_ptr n(new ksn::node("tile"));
    for (const auto& a : attrs)
        n->set_attr(a.first, ksn::value(a.second));
    return const_level_object_ptr(new level_object(n));
}

// Adds the tile to the level's tiles and solidity.
inline void place_tile(level& lvl, const const_level_object_ptr& def, int x, int y,
                       bool face_right = true, int zorder = 0) {
    level_tile t;
    t.x = x;
    t.y = y;
    t.zorder = zorder;
    t.base_zorder = zorder;
    t.object = def;
    t.face_right = face_right;
    lvl.tiles().push_back(t);
    lvl.add_tile_solid(t);
}

class test_player_info : public level_player_info {
public:
    void set_player_slot(int slot) override { slot_ = slot; }
    int player_slot() const override { return slot_; }
    void object_destroyed(const std::string& level_id, int id) override {
        destroyed_[level_id].push_back(id);
    }
    const std::vector<int>& get_objects_destroyed(const std::string& level_id) override {
        return destroyed_[level_id];
    }

private:
    int slot_ = -1;
    std::map<std::string, std::vector<int>> destroyed_;
};

// A box of w x h pixels at its position, opaque everywhere inside it.
class test_entity : public level_entity {
public:
    test_entity(int x, int y, bool face_right = true, int w = 32, int h = 32)
        : level_entity(x, y, face_right), w_(w), h_(h) {}

    static boost::intrusive_ptr<test_entity> make(int x, int y, const std::string& label = "") {
        boost::intrusive_ptr<test_entity> e(new test_entity(x, y));
        e->set_label(label);
        return e;
    }

    // "x" and "y" are the position in pixels; any other key is a variable.
    variant get_value(const std::string& key) const override {
        if (key == "x") return variant(x());
        if (key == "y") return variant(y());
        const auto it = vars.find(key);
        return it == vars.end() ? variant() : it->second;
    }
    void set_value(const std::string& key, const variant& value) override { vars[key] = value; }

    point midpoint() const override { return point(x() + w_ / 2, y() + h_ / 2); }
    rect body_rect() const override { return rect(x(), y(), w_, h_); }
    bool point_collides_pixel(int px, int py) const override {
        return !point_in_rect(point(px, py), body_rect());
    }
    const frame& current_frame() const override { return *shown; }
    const level_player_info* is_human() const override { return player.get(); }
    level_player_info* get_player_info() override { return player.get(); }
    int difficulty() const override { return player_difficulty; }
    int zorder() const override { return z; }
    int zsub_order() const override { return zsub; }
    int mass() const override { return weight; }
    bool appears_at_difficulty(int d) const override {
        return (min_difficulty < 0 || d >= min_difficulty) &&
               (max_difficulty < 0 || d <= max_difficulty);
    }
    void generate_current(const level_entity&, int* vx, int* vy) const override {
        *vx += push_x;
        *vy += push_y;
    }
    void handle_event(const std::string& name, const game_logic::formula_callable*) override {
        events.push_back(name);
    }
    bool can_interact_with() const override { return interacts; }
    bool boardable_vehicle() const override { return vehicle; }
    const std::vector<editor_variable>* editor_variables() const override {
        return editor_vars.empty() ? nullptr : &editor_vars;
    }
    // Counts the recomputations after moves.
    void calculate_solid_rect() override { ++solid_rects_computed; }
    // Marks the object as having a solid area; the level only looks at whether it has one.
    void give_solid() { set_solid_areas(marker(), nullptr); }
    void give_platform() { set_solid_areas(nullptr, marker()); }

    std::map<std::string, variant> vars;
    std::vector<editor_variable> editor_vars;
    std::vector<std::string> events;
    std::shared_ptr<frame> shown;
    std::unique_ptr<test_player_info> player;
    int player_difficulty = 0;
    int z = 0, zsub = 0, weight = 1;
    int min_difficulty = -1, max_difficulty = -1;
    int push_x = 0, push_y = 0;
    int solid_rects_computed = 0;
    bool interacts = false, vehicle = false;

private:
    // A non-null pointer the level never follows: solid_info belongs to the game objects.
    static const solid_info* marker() {
        static int anchor;
        return reinterpret_cast<const solid_info*>(&anchor);
    }

    int w_, h_;
};

typedef boost::intrusive_ptr<test_entity> test_entity_ptr;

inline test_entity_ptr make_player(int x, int y, const std::string& label = "") {
    test_entity_ptr p = test_entity::make(x, y, label);
    p->player.reset(new test_player_info);
    return p;
}
