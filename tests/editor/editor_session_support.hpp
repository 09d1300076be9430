// The editor as a designer uses it: velmorin plays a level on an X server of the case's own, with
// a copy of the shipped levels, and xdotool drives the real window.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/filesystem.hpp"
#include "runtime/program_test_support.hpp"

// The editor's window is the game's 800 x 600 and 260 x 40 more.
const int editor_w = 1060, editor_h = 640;

class editor_session : public program_test {
protected:
    void SetUp() override {
        program_test::SetUp();
        server_.reset(new program_test_support::x_server("1280x800x24"));
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        // The levels the game plays and the editor saves are a copy of the shipped ones.
        std::filesystem::copy(root_ + "/data/level", "levels");
        std::string meadow = sys::read_file("levels/meadow.cfg");
        meadow.replace(meadow.find("next_level="), 0, "previous_level=\"west.cfg\"\n");
        ASSERT_TRUE(sys::write_file("levels/meadow.cfg", meadow));
        ASSERT_TRUE(sys::write_file(
            "levels/west.cfg", "[level]\nid=\"west.cfg\"\ndimensions=\"0,0,799,599\"\n[/level]\n"));
    }
    void TearDown() override {
        game_.reset();
        server_.reset();
        program_test::TearDown();
    }

    std::vector<std::string> environment() const {
        return program_test_support::game_environment(server_->display(), here_);
    }
    program_test_support::result tool(const std::vector<std::string>& args) {
        return program_test_support::run("xdotool", args, environment(), here_, 30);
    }
    void xdo(const std::vector<std::string>& args) {
        ASSERT_EQ(tool(args).status, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void click(int x, int y) {
        xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
    program_test_support::screen capture() {
        return program_test_support::read_xwd(
            program_test_support::run("xwd", {"-root", "-silent"}, environment(), here_, 30).out);
    }
    // Waits up to 15 s for the game's standard error to hold the text (count times).
    bool wait_for_output(const std::string& text, int count = 1) {
        for (int i = 0; i < 150; ++i) {
            if (count_output(text) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void save_screen(const std::string& label, int w, int h) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        capture().save(label, w, h);
    }

    // How often the text stands in the game's standard error.
    int count_output(const std::string& text) const {
        const std::string err = sys::read_file("game.err");
        int found = 0;
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
            ++found;
        return found;
    }
    // velmorin playing the meadow copy, its window up.
    void start_game() {
        game_.reset(new program_test_support::process(
            VELMORIN_EXECUTABLE,
            {"--config-path=" + here_ + "/user", "--level-path=" + here_ + "/levels/", "--level",
             "meadow.cfg", "--no-send-stats"},
            environment(), root_, here_ + "/game.out", here_ + "/game.err", "velmorin"));
        ASSERT_EQ(tool({"search", "--sync", "--name", "^Velmorin$"}).status, 0)
            << "no window named Velmorin";
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }

    std::unique_ptr<program_test_support::x_server> server_;
    std::unique_ptr<program_test_support::process> game_;
};
