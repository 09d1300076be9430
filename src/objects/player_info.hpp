// The record of a player's object: which player it is, whose controls it reads each cycle, the
// objects it destroyed for good in each level, and the level it was last processed in. Kept in
// the player's character node as "objects_destroyed" children.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/ksn_node.hpp"
#include "level/level_entity.hpp"

class entity;

class player_info : public level_player_info {
public:
    // A fresh record of that object, which holds it: slot 0, no level, nothing destroyed.
    explicit player_info(entity& self);
    // The record read from the object's character node.
    player_info(entity& self, ksn::const_node_ptr node);
    // A copy of other's record for self, a copy of other's object.
    player_info(entity& self, const player_info& other);
    player_info(const player_info&) = delete;
    player_info& operator=(const player_info&) = delete;

    entity& get_entity() const { return *self_; }

    void set_player_slot(int slot) override { slot_ = slot; }
    int player_slot() const override { return slot_; }
    const std::string& current_level() const { return current_level_; }
    void set_current_level(const std::string& id) { current_level_ = id; }

    // Sets the object's seven controls to the slot's controls of the level cycle.
    void read_controls(int cycle);

    // Repeats are allowed; they go at the next read of the level's list.
    void object_destroyed(const std::string& level_id, int id) override;
    const std::vector<int>& get_objects_destroyed(const std::string& level_id) override;
    // A rider and its vehicle's player copy hand their tables over to each other.
    void swap_objects_destroyed(player_info& other);

    // Appends one "objects_destroyed" child per level, in level id order.
    void write(const ksn::node_ptr& node) const;

private:
    entity* self_;
    std::map<std::string, std::vector<int>> objects_destroyed_;
    int slot_ = 0;
    std::string current_level_;
};
