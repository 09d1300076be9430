// The player's object: a custom object that reads its player's controls every cycle and turns
// each press and release into an event ("ctrl_jump", "end_ctrl_jump"), and that carries what
// belongs to the player: the player record, a difficulty, the underwater steering, an
// interaction countdown, a vertical look, a lock forcing the local controls, and a saved copy of
// itself for checkpoints. Main thread only.
#pragma once

#include <string>

#include "objects/custom_object.hpp"
#include "objects/player_info.hpp"

class playable_custom_object : public custom_object {
public:
    // From a character node with "is_human"; throws what custom_object's node constructor throws.
    explicit playable_custom_object(ksn::const_node_ptr node);
    // A player copy of a plain object (a vehicle a player boards, a spawned player), with a
    // fresh record.
    explicit playable_custom_object(const custom_object& o);
    // Keeps the record and the saved copy; difficulty and the per-cycle values start afresh.
    playable_custom_object(const playable_custom_object& o);
    ~playable_custom_object() override;

    player_info* is_human() override { return &info_; }
    const player_info* is_human() const override { return &info_; }
    int difficulty() const override { return difficulty_; }
    // The controls' events, then the update of every custom object.
    void process(level& lvl) override;
    // Processed every cycle, wherever the screen is.
    bool is_active(const rect& screen_area) const override;
    int vertical_look() const override { return vertical_look_; }
    int up_down_control() const override;
    entity_ptr clone() const override;
    entity_ptr backup() const override;
    void save_game() override;
    entity_ptr saved_game() const override { return saved_game_; }

    variant get_value(const std::string& key) const override;
    void set_value(const std::string& key, const variant& value) override;
    ksn::node_ptr write() const override;

private:
    // Null releases the lock; a list of "ctrl_" names forces those controls down and the others
    // up; anything else ends the program.
    void set_control_lock(const variant& value);
    void release_control_lock();

    player_info info_;
    int difficulty_ = 0;
    entity_ptr saved_game_;
    int vertical_look_ = 0;
    // The underwater direction times 1000.
    int underwater_ctrl_x_ = 0, underwater_ctrl_y_ = 0;
    bool underwater_controls_ = false;
    // Cycles during which the player may interact.
    int can_interact_ = 0;
    bool reverse_ab_ = false;
    // What the controls handed out for the lock; null for none.
    void* control_lock_ = nullptr;
};
