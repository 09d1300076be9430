// The player of the loops that dialog sequences and consoles run inside a command: a script that
// sees each frame as the loop draws it and pushes the events the loop reads at its next frame;
// the frames the loop shows, read back; the hero, standing and drawn, as a speaker; and the
// meadow with a player and an object of a type of its own that runs the commands.
#pragma once

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gl_test_support.hpp"
#include "formula/formula.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/custom_object.hpp"
#include "objects/player_info.hpp"
#include "objects/test_entity.hpp"
#include "objects/type_test_support.hpp"
#include "runtime/debug_console.hpp"
#include "runtime_screen_support.hpp"

// While one lives, each frame the scene draws calls the script with the frame's number (from 0),
// after the scene and before the dialog over it. A loop still running after max_frames is failed
// and closed with the window's close request, so that no case waits for ever.
class frame_script {
public:
    explicit frame_script(std::function<void(int frame)> each) : saved_(get_level_hooks()) {
        script() = std::move(each);
        frame() = 0;
        level_hooks hooks = saved_;
        hooks.draw_debug_console = [] {
            debug_console::draw();
            const int n = frame()++;
            if (n == max_frames) {
                ADD_FAILURE() << "the loop still runs after " << max_frames << " frames";
                SDL_Event quit = SDL_Event();
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
            if (n < max_frames) script()(n);
        };
        set_level_hooks(hooks);
    }
    ~frame_script() {
        set_level_hooks(saved_);
        script() = nullptr;
    }
    frame_script(const frame_script&) = delete;
    frame_script& operator=(const frame_script&) = delete;

    static constexpr int max_frames = 1000;

    // Frames drawn so far.
    static int frames() { return frame(); }

private:
    static std::function<void(int)>& script() {
        static std::function<void(int)> s;
        return s;
    }
    static int& frame() {
        static int n = 0;
        return n;
    }
    level_hooks saved_;
};

// The frames a loop shows, read as they are swapped (shown_frames.cpp).
namespace shown_frames {

struct state {
    std::string label;
    int width = 0, height = 0;
    std::vector<std::uint32_t> frame;
};

inline state& current() {
    static state s;
    return s;
}

// The next frame swapped is read back, top row first and opaque, and saved as
// frames/SUITE.TEST-LABEL.png.
inline void take_next(int width, int height, const std::string& label) {
    current().label = label;
    current().width = width;
    current().height = height;
}

// The frame last taken; empty before.
inline const std::vector<std::uint32_t>& taken() {
    return current().frame;
}

inline void before_swap() {
    state& s = current();
    if (s.label.empty()) return;
    s.frame = gl_test_support::read_and_save_window(s.width, s.height, s.label);
    s.label.clear();
}

}  // namespace shown_frames

// The hero standing, his feet at the bottom middle of his picture, 40 pixels right of his x.
class hero_speaker : public test_entity {
public:
    hero_speaker(int x, int y, bool face_right) : test_entity(hero(), x, y, face_right) {}
    void draw() const override { current_frame().draw(x(), y(), face_right()); }

private:
    static std::shared_ptr<const frame> hero() {
        return make_frame(
            "id=stand\nimage=characters/velmorin.png\nrect=3,3,42,38\nfeet_x=20\nfeet_y=36");
    }
};

// The meadow, current, its camera on the player "a", hero standing at (60, 410); "host", a custom
// object at (420, 300), runs the commands.
class meadow_with_host : public runtime_screen {
protected:
    void SetUp() override {
        runtime_screen::SetUp();
        std::filesystem::create_directories("data/objects");
        std::ofstream("data/objects/host.cfg") << type_text("host");
        custom_object_type::invalidate_all_objects();
        lvl_.reset(new level("meadow.cfg", level::from_file()));
        lvl_->set_as_current_level();
        a_.reset(new hero_speaker(60, 410, true));
        a_->player.reset(new player_info(*a_));
        lvl_->add_player(a_);
        host_.reset(new custom_object("host", 420, 300, true));
        lvl_->add_character(host_);
        // Placed on the player, so that the loops' first frames are drawn.
        last_draw_position() = screen_position();
        draw_scene(*lvl_, last_draw_position(), nullptr, false);
    }
    void TearDown() override {
        host_.reset();
        a_.reset();
        lvl_.reset();
        custom_object_type::invalidate_all_objects();
        runtime_screen::TearDown();
    }

    // Evaluated on the host, as its handlers are, with "a" naming the player.
    variant evaluate(const std::string& text) {
        const game_logic::formula f(ksn::value(text), get_custom_object_functions_symbol_table());
        const boost::intrusive_ptr<game_logic::map_formula_callable> names(
            new game_logic::map_formula_callable(host_.get()));
        names->add("a", variant(a_.get()));
        add_names(*names);
        return f.execute(*names);
    }
    // Further names a fixture gives the formulas.
    virtual void add_names(game_logic::map_formula_callable& /*names*/) {}
    void run(const std::string& text) { host_->execute_command(evaluate(text)); }

    level_ptr lvl_;
    test_entity_ptr a_;
    custom_object_ptr host_;
};
