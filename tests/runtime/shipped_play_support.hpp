// A shipped level played from recorded controls with the shipped object types, as the game plays
// it, in an 800 x 600 window: each cycle the recorded byte, the level's cycle, the portal asked
// for and the camera, a frame drawn on every cycle or on none.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/string_utils.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/gui_section.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/shipped_content_support.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/custom_object.hpp"
#include "objects/custom_object_type.hpp"
#include "recorded_play_support.hpp"
#include "runtime/controls.hpp"

// The window must be the process's first, and the shipped types, the shared functions, the GUI
// sections and the achievements stay read for the process: each case runs in a process of its
// own.
class shipped_play : public shipped_window<800, 600> {
protected:
    void SetUp() override {
        if (own_process::runs_here()) shipped_window::SetUp();
    }
    void take_content(const std::string& root) override {
        shipped_window::take_content(root);
        for (const char* part : {"data/objects", "data/object_prototypes", "data/achievements.cfg",
                                 "images/characters"})
            std::filesystem::create_symlink(root + "/" + part, part);
        init_custom_object_functions(ksn::parse_ksn_from_file(root + "/data/functions.cfg"));
        // The achievement banner's board and the dialogs' windows.
        const ksn::const_node_ptr skin = ksn::parse_ksn_from_file(root + "/data/gui.cfg");
        gui_section::init(skin);
        framed_gui_element::init(skin);
        custom_object_type::invalidate_all_objects();
    }
    void TearDown() override {
        if (!own_process::runs_here()) return;
        custom_object_type::invalidate_all_objects();
        last_draw_position() = screen_position();
        shipped_window::TearDown();
    }

    // Plays the level from its file: a fresh start of the dice and the controls, then the
    // cycles. When drawn, the frames of the named cycles are saved under their names and kept
    // in frames_. After each cycle observe is given the level, the cycle and the portal the
    // level offered at it, if any.
    std::vector<recorded_play::cycle_sums> play(
        const std::string& level_file, const std::vector<recorded_play::held_from>& recorded,
        int cycles, bool drawn, const std::vector<std::pair<int, std::string>>& named,
        const std::function<void(level&, int, const level::portal*)>& observe) {
        last_draw_position() = screen_position();
        const level_ptr lvl(new level(level_file, level::from_file()));
        lvl->finish_loading();
        make_current(*lvl);
        controls::set_delay(0);
        rng::set_seed(0);

        std::vector<recorded_play::cycle_sums> sums;
        screen_position camera;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            {
                const controls::local_controls_lock held(
                    recorded_play::controls_of_cycle(recorded, cycle));
                lvl->process();
            }
            const level::portal* portal = lvl->get_active_portal();
            if (drawn) start_frame();
            draw_scene(*lvl, camera, nullptr, drawn);
            for (const auto& n : named) {
                if (drawn && n.first == cycle) frames_[n.second] = finish_frame(n.second);
            }
            sums.push_back(recorded_play::sums_of(*lvl));
            observe(*lvl, cycle, portal);
        }
        return sums;
    }

    static int var(const custom_object& o, const char* name) {
        return o.query_value("vars").query_value(name).as_int();
    }
    static const custom_object& hero_of(const level& lvl) {
        return static_cast<const custom_object&>(*lvl.player());
    }

    std::map<std::string, std::vector<std::uint32_t>> frames_;
};
