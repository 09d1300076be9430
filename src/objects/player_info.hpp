// The record of a player's object: its slot and the objects it destroyed for good, per level.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "level/level_entity.hpp"

class entity;

class player_info : public level_player_info {
public:
    // The record of that object, which owns it.
    explicit player_info(entity& self) : self_(&self) {}

    entity& get_entity() const { return *self_; }

    void set_player_slot(int slot) override { slot_ = slot; }
    int player_slot() const override { return slot_; }
    void object_destroyed(const std::string& level_id, int id) override;
    std::vector<int> get_objects_destroyed(const std::string& level_id) const override;

private:
    entity* self_;
    int slot_ = 0;
    std::map<std::string, std::vector<int>> objects_destroyed_;
};
