// How the level meets the others (see foundation/foundation_hooks.hpp).
#pragma once

#include <string>

#include "foundation/ksn_node.hpp"
#include "level/level_entity.hpp"
#include "level/level_movement_script.hpp"

class level;

struct level_hooks {
    // Builds a character from a "character" node (the game objects' entity::build_from_ksn,
    // filled once built). Null: the node builds nothing and is skipped.
    level_entity_ptr (*build_character)(ksn::const_node_ptr node) = nullptr;
    // When the object overlaps solidity, moves it pixel by pixel up, down, left or right until it
    // no longer does; false when that fails (the game objects' place_entity_in_level, which they
    // fill). Null: the object stays where it is and placing succeeds.
    bool (*place_entity)(level& lvl, level_entity& e) = nullptr;
    // The local player's slot in a networked game (the game runtime's multiplayer::slot, which
    // it fills). Null: 0.
    int (*multiplayer_slot)() = nullptr;
    // Starts the control buffers for a level (the game runtime's controls::new_level, which it
    // fills). Null: nothing happens.
    void (*controls_new_level)(int starting_cycle, int number_of_players,
                               int local_player_slot) = nullptr;
    // Records how long constructing a level took (the game runtime's statistics, a "load"
    // record with "ms", filled once its records are built). Null: nothing is recorded.
    void (*record_load_time)(const std::string& level_id, int milliseconds) = nullptr;
    // Whether the object's solid overlaps level solidity (the game objects'
    // entity_collides_with_level with no direction and no collision record, which they fill).
    // Null: never.
    bool (*entity_collides_with_level)(const level& lvl, const level_entity& e) = nullptr;
    // The network counters the frame-rate overlay shows (the game runtime's controls, filled
    // once they count them): players, packets received, errors, cycles behind, remote cycles,
    // bytes in the last packet. Null: one player, all counters 0.
    void (*network_counters)(int out[6]) = nullptr;
    // Draws the debug message overlay (the game runtime's debug_console::draw, filled once
    // built). Null: nothing.
    void (*draw_debug_console)() = nullptr;

    // The level cycle.
    // Records the local player's controls for the new cycle (the game runtime's
    // controls::read_local_controls, which it fills). Null: nothing is recorded.
    void (*read_local_controls)() = nullptr;
    // Exchanges this cycle's control packets with the other players (the game runtime's
    // multiplayer::send_and_receive, which it fills). Null: nothing is exchanged.
    void (*send_and_receive)() = nullptr;
    // Stores the positions checksum of a cycle for comparison with the peers (the game runtime's
    // controls::set_checksum, which it fills). Null: the checksum is dropped.
    void (*set_checksum)(int cycle, int checksum) = nullptr;
    // Fires the collision events between overlapping active characters (the game objects'
    // detect_user_collisions, which they fill). Null: no collision events.
    void (*detect_user_collisions)(level& lvl) = nullptr;
    // Builds a movement script from a "script" element (the game objects' movement_script). Null:
    // the level keeps the element to write back, and beginning it changes no handler. Called on
    // level loader threads.
    const_level_movement_script_ptr (*build_movement_script)(ksn::const_node_ptr node) = nullptr;
};

void set_level_hooks(const level_hooks& hooks);
// The record as last set; all fields null until then.
const level_hooks& get_level_hooks();

// Hands the GUI whether the current level is in the editor, the current level's scene for dialogs
// to draw behind them, the slots of a level and a way to load one for the HUD benchmark, after
// installing the hooks of the subsystems below the level.
void install_level_hooks();
