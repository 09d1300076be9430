// The play loop under test: a clock that moves only when the loop waits or a player's cycle
// costs time, a player of our own, levels built in code or written as small files into the
// case's folder, the shipped skin and fonts for what the loop draws, and SDL's event queue fed by
// the case.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gl_test_support.hpp"
#include "gui/gui_hooks.hpp"
#include "gui/gui_test_support.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/load_level.hpp"
#include "objects/player_info.hpp"
#include "objects/test_entity.hpp"
#include "runtime/controls.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/stats.hpp"

// Moves only when told: by the loop's waits, by a cycle's cost, or by the case.
class test_clock : public play_clock {
public:
    Uint32 ticks() override { return now; }
    void delay(int milliseconds) override {
        delays.push_back(milliseconds);
        now += Uint32(milliseconds);
    }
    long long seconds() override { return now / 1000; }
    void swap_buffers() override {
        ++swaps;
        if (on_swap) on_swap();
    }

    Uint32 now = 100000;
    std::vector<int> delays;
    int swaps = 0;
    std::function<void()> on_swap;
};

// A player whose cycle may cost time or do what the case asks, with hitpoints, a checkpoint it
// keeps as a copy of itself, and teleport offsets.
class runner_player : public test_entity {
public:
    runner_player(int x = 100, int y = 100) : test_entity(nullptr, x, y) {
        player.reset(new player_info(*this));
    }

    void process(level& lvl) override {
        ++processed;
        if (on_process) on_process(*this, lvl);
    }
    int hitpoints() const override { return hp; }
    void save_game() override {
        ++saves;
        checkpoint.reset(new runner_player(x(), y()));
        checkpoint->set_label("checkpoint");
    }
    entity_ptr saved_game() const override { return checkpoint; }
    bool no_move_to_standing() const override { return true; }
    int teleport_offset_x() const override { return offset_x; }
    int teleport_offset_y() const override { return offset_y; }
    point midpoint() const override { return point(x() + 8, y() + 8); }
    bool execute_command(const variant& cmd) override {
        commands.push_back(cmd);
        return true;
    }
    using test_entity::handle_event;
    void handle_event(const std::string& name, const game_logic::formula_callable*) override {
        events.push_back(name);
    }

    std::function<void(runner_player&, level&)> on_process;
    std::vector<variant> commands;
    int processed = 0, saves = 0, hp = 1, offset_x = 0, offset_y = 0;
    boost::intrusive_ptr<runner_player> checkpoint;
};
typedef boost::intrusive_ptr<runner_player> runner_player_ptr;

// Paints the whole view one colour, so that what covers the scene shows.
class backdrop : public test_entity {
public:
    backdrop() : test_entity(nullptr, 0, 0) {}
    void draw() const override {
        graphics::draw_rect(rect(0, 0, 800, 600), graphics::color(200, 40, 40, 255));
    }
};

// A case in a folder of its own holding "data/level/", drawn on the test window with the shipped
// skin, with the test clock in place and the controls of one player.
class runner_test : public gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        std::filesystem::create_directories("data/level");
        std::filesystem::create_directories("user");
        preferences::set_preferences_path(std::filesystem::current_path().string() + "/user");
        set_play_clock(&clock);
        controls::new_level(0, 1, 0);
        last_draw_position() = screen_position();
        set_scene_title("", 0);
        stats::take_buffered();
        // The debug lines are the process's: earlier cases' would lie over the scenes read here.
        saved_level_hooks_ = get_level_hooks();
        level_hooks hooks = saved_level_hooks_;
        hooks.draw_debug_console = nullptr;
        set_level_hooks(hooks);
    }
    void TearDown() override {
        set_level_hooks(saved_level_hooks_);
        set_play_clock(nullptr);
        // A level the case started leaves its title on the scene for the cases after it.
        set_scene_title("", 0);
        input_test_support::drain_queue();
        clear_level_ksn_cache();
        gui_test::TearDown();
    }

    // A level file of the size, with a portal rectangle the cases can force. Its resolution is
    // the test window's: a level of none takes the screen of the process's first current level,
    // which an earlier case of the process may have opened at another size.
    static void write_level(const std::string& name, const std::string& extra = "") {
        std::ofstream("data/level/" + name)
            << "[level]\nid=\"" << name << "\"\ntitle=\"" << name
            << "\"\ndimensions=\"0,0,799,599\"\nx_resolution=" << gl_test_support::window_width
            << "\ny_resolution=" << gl_test_support::window_height << "\n"
            << extra << "[/level]\n";
    }

    // A level of the id with the player in it, made current.
    static level_ptr make_level(const std::string& id, const runner_player_ptr& p) {
        level_ptr lvl(new level(id));
        lvl->set_boundaries(rect(0, 0, 800, 600));
        lvl->set_resolution(gl_test_support::window_width, gl_test_support::window_height);
        if (p) lvl->add_player(p);
        lvl->set_as_current_level();
        return lvl;
    }

    // Runs cycles until one returns false, at most n.
    static int run_cycles(level_runner& runner, int n) {
        int ran = 0;
        while (ran < n && runner.play_cycle())
            ++ran;
        return ran;
    }

    static void push_key(SDLKey key, SDLMod mod = KMOD_NONE) {
        input_test_support::push(input_test_support::key_event(SDL_KEYDOWN, key, mod));
    }

    level_hooks saved_level_hooks_;
    test_clock clock;
    std::string level_cfg = "start.cfg";
    std::string original_level_cfg = "start.cfg";
};

// While set, every modal frame of a dialog over the scene runs the action first (pushing the
// events that answer the dialog); counts the frames.
class dialog_frames {
public:
    explicit dialog_frames(std::function<void()> action) : action_(std::move(action)) {
        saved_ = get_gui_hooks();
        gui_hooks hooks = saved_;
        current() = this;
        hooks.draw_current_scene = [] {
            ++current()->frames;
            if (current()->action_) current()->action_();
        };
        set_gui_hooks(hooks);
    }
    ~dialog_frames() {
        set_gui_hooks(saved_);
        current() = nullptr;
    }
    dialog_frames(const dialog_frames&) = delete;
    dialog_frames& operator=(const dialog_frames&) = delete;

    int frames = 0;

private:
    static dialog_frames*& current() {
        static dialog_frames* c = nullptr;
        return c;
    }

    std::function<void()> action_;
    gui_hooks saved_;
};
