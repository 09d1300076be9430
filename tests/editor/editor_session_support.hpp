// The editor as a designer uses it: velmorin plays a level on an X server of the case's own, with
// a copy of the shipped levels, and xdotool drives the real window.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/filesystem.hpp"
#include "runtime/program_test_support.hpp"

// The editor's window is the game's 800 x 600 and 260 x 40 more.
const int editor_w = 1060, editor_h = 640;

class editor_session : public program_session {
protected:
    editor_session() : program_session("1280x800x24") {}
    void SetUp() override {
        program_session::SetUp();
        // The levels the game plays and the editor saves are a copy of the shipped ones.
        std::filesystem::copy(root_ + "/data/level", "levels");
        std::string meadow = sys::read_file("levels/meadow.cfg");
        meadow.replace(meadow.find("next_level="), 0, "previous_level=\"west.cfg\"\n");
        ASSERT_TRUE(sys::write_file("levels/meadow.cfg", meadow));
        ASSERT_TRUE(sys::write_file(
            "levels/west.cfg", "[level]\nid=\"west.cfg\"\ndimensions=\"0,0,799,599\"\n[/level]\n"));
    }

    // xdotool with the arguments, then time for the editor to draw what they did.
    void xdo(const std::vector<std::string>& args) {
        ASSERT_EQ(tool("xdotool", args).status, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void click(int x, int y) {
        xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
    // velmorin plays the meadow of the copy; Ctrl+E opens the editor.
    void open_editor() {
        ASSERT_NO_FATAL_FAILURE(start_game());
        xdo({"mousemove", "400", "300", "key", "ctrl+e"});
        ASSERT_TRUE(wait_for_output("CHANGE TOOL: 0")) << "the editor did not open";
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    void save_screen(const std::string& label, int w, int h) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        capture().save(label, w, h);
    }

    // velmorin playing the meadow copy, its window up.
    void start_game() {
        ASSERT_NO_FATAL_FAILURE(launch(
            {"--level-path=" + here_ + "/levels/", "--level", "meadow.cfg", "--no-send-stats"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
};
