// Helpers of the tests of the shipped content: the content taken into a test's own folder with
// the shipped tile rules read, and the levels drawn as a player sees them, frames read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/raster.hpp"
#include "graphics/texture_frame_buffer.hpp"
#include "gui/gui_hooks.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/load_level.hpp"
#include "tiles/tile_map.hpp"

// The folders and files of the shipped content a level reads, relative to the repository root.
inline const std::vector<std::string>& shipped_content_parts() {
    static const std::vector<std::string> parts = {
        "data/tiles",   "data/level",         "data/backgrounds",     "data/gui",
        "images/tiles", "images/backgrounds", "images/statusbar.png", "images/gui",
        "images/fonts"};
    return parts;
}

// A per-user folder in the working folder, the shipped schema and tile rules read from root.
inline void read_shipped_rules(const std::string& root) {
    std::filesystem::create_directories("user");
    preferences::set_preferences_path(std::filesystem::current_path().string() + "/user");
    ksn::schema::init(ksn::parse_ksn_from_file(root + "/data/schema.cfg"));
    tile_map::init(ksn::parse_ksn_from_file(root + "/data/tiles.cfg", ksn::schema::get("tiles")));
    // The HUD writes with them.
    graphical_font::init(ksn::parse_ksn_from_file(root + "/data/fonts.cfg"));
    clear_level_ksn_cache();
}

// Links the shipped content into the working folder and reads the shipped tile rules.
inline void use_shipped_content(const std::string& root) {
    for (const std::string& part : shipped_content_parts()) {
        std::filesystem::create_directories(std::filesystem::path(part).parent_path());
        std::filesystem::create_symlink(root + "/" + part, part);
    }
    read_shipped_rules(root);
}

inline void forget_shipped_content() {
    wait_for_level_ksn_loaders();
    clear_level_ksn_cache();
}

// The levels drawn as a player sees them, in a window of W x H: the first window of the test's
// process, since a window opened again at another size keeps drawing at its first size.
// take_content brings the content into the test's folder; by default the shipped content linked.
template <int W, int H>
class shipped_window : public in_test_folder {
protected:
    static const int width = W, height = H;

    virtual void take_content(const std::string& root) { use_shipped_content(root); }

    void SetUp() override {
        root_ = std::filesystem::current_path().string();
        in_test_folder::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        gl_test_support::set_screen_size(width, height);
        ASSERT_TRUE(gl_test_support::open_window(width, height));
        manager_.reset(new graphics::texture::manager);
        ASSERT_TRUE(graphics::set_video_mode(width, height));
        // The lighting pass of dark levels draws through it, as at start-up.
        texture_frame_buffer::init();
        take_content(root_);
    }
    void TearDown() override {
        forget_shipped_content();
        graphics::flush_blit_texture();
        manager_.reset();
        gl_test_support::set_screen_size(800, 600);
        in_test_folder::TearDown();
    }

    // Makes the level current at the window's size. A level of no size of its own takes the
    // screen of the process's first current level, which may have been another case's: the video
    // mode would change under the window.
    static void make_current(level& lvl) {
        lvl.set_resolution(width, height);
        lvl.set_as_current_level();
    }

    // Draws the scene with the view's top-left corner at (x, y), reads it back, saves it.
    std::vector<std::uint32_t> draw(const level& lvl, int x, int y, const std::string& label) {
        start_frame();
        screen_position pos;
        pos.init = true;
        pos.x = x * 100;
        pos.y = y * 100;
        draw_scene(lvl, pos);
        return finish_frame(label);
    }

    void start_frame() {
        gl_test_support::set_gl_state(width, height);
        prepare_raster();
    }

    std::vector<std::uint32_t> finish_frame(const std::string& label) {
        graphics::flush_blit_texture();
        return gl_test_support::read_and_save_window(width, height, label);
    }

    // The repository root, the working folder when the test started.
    std::string root_;

private:
    std::unique_ptr<graphics::texture::manager> manager_;
};

class shipped_frames : public shipped_window<640, 480> {};

// While one lives, dialogs draw the level behind them with the view's top-left at (x, y), never
// as in the editor.
class scene_behind_dialogs {
public:
    scene_behind_dialogs(const level& lvl, int x, int y) : saved_(get_gui_hooks()) {
        scene() = {&lvl, x, y};
        gui_hooks hooks = saved_;
        hooks.draw_current_scene = [] {
            screen_position pos;
            pos.init = true;
            pos.x = scene().x * 100;
            pos.y = scene().y * 100;
            draw_scene(*scene().lvl, pos);
        };
        hooks.level_in_editor = [] { return false; };
        set_gui_hooks(hooks);
    }
    ~scene_behind_dialogs() { set_gui_hooks(saved_); }
    scene_behind_dialogs(const scene_behind_dialogs&) = delete;
    scene_behind_dialogs& operator=(const scene_behind_dialogs&) = delete;

private:
    struct view {
        const level* lvl;
        int x, y;
    };
    static view& scene() {
        static view v;
        return v;
    }
    gui_hooks saved_;
};

struct shipped_view {
    const char* level;
    int x, y;
    const char* label;
};

// Views of every shipped level: starts, ends, water, the islands, the cave's pit and ceiling,
// the waiting room's hall, the tower of the eight players' level.
inline const std::vector<shipped_view>& shipped_views() {
    static const std::vector<shipped_view> views = {
        {"titlescreen.cfg", 0, 0, "title"},      {"titlescreen.cfg", 160, 120, "title-corner"},
        {"meadow.cfg", 0, 160, "meadow-start"},  {"meadow.cfg", 480, 160, "meadow-pond"},
        {"meadow.cfg", 960, 0, "meadow-island"}, {"meadow.cfg", 960, 160, "meadow-exit"},
        {"cave.cfg", 0, 80, "cave-start"},       {"cave.cfg", 640, 80, "cave-pit"},
        {"cave.cfg", 1408, 80, "cave-end"},      {"cave.cfg", 0, 0, "cave-top"},
        {"waiting-room.cfg", 0, 0, "hall"},      {"waiting-room.cfg", 160, 120, "hall-floor"},
        {"duel.cfg", 0, 128, "duel-start"},      {"duel.cfg", 320, 0, "duel-island"},
        {"duel.cfg", 640, 128, "duel-end"},      {"gathering.cfg", 0, 128, "gathering-start"},
        {"gathering.cfg", 704, 0, "tower"},      {"gathering.cfg", 1408, 128, "gathering-end"},
    };
    return views;
}
