// The base of lock-step play: a level run from the same recorded controls is the same game, cycle
// by cycle, whether frames are drawn every cycle, every third or never, and on every build. The
// level holds a player under scripted controls and 50 ants and slimes that walk, hop and fall,
// some of them by the dice.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/string_utils.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/shipped_content_support.hpp"
#include "objects/custom_object.hpp"
#include "objects/custom_object_type.hpp"
#include "objects/type_test_support.hpp"
#include "runtime/controls.hpp"
#include "recorded_play_support.hpp"

namespace {

const int cycles = 600;

using namespace recorded_play;

// Walks right over the low wall and the step, attacks and jumps in one cycle, turns back, and
// walks on to the tall wall.
const std::vector<held_from> recorded = {
    {0, 0},
    {20, right},
    {70, right | jump},
    {76, right},
    {150, 0},
    {160, attack | jump},
    {165, 0},
    {180, left},
    {230, left | up},
    {240, 0},
    {250, right},
    {300, right | jump},
    {310, right},
    {420, right | attack},
    {430, right | jump},
    {436, right},
    {520, 0},
    {540, left | jump},
    {548, left},
    {580, 0},
};

const char* const sums_header =
    "# The lock-step level's sums of each cycle: cycle, the level's checksum, the digest of\n"
    "# its characters. When the game changes, its case writes the sums it played beside its\n"
    "# frames, as lockstep-checksums.txt.\n";

class LockStep : public shipped_window<800, 600> {
protected:
    std::string fixtures() const { return root_ + "/tests/runtime/fixtures/lockstep"; }

    void take_content(const std::string& root) override {
        // The shipped tiles, backgrounds and pictures, but the levels and types of the fixture.
        for (const std::string& part : shipped_content_parts()) {
            if (part == "data/level") continue;
            std::filesystem::create_directories(std::filesystem::path(part).parent_path());
            std::filesystem::create_symlink(root + "/" + part, part);
        }
        std::filesystem::create_symlink(root + "/images/characters", "images/characters");
        read_shipped_rules(root);
        const std::filesystem::path from = root + "/tests/runtime/fixtures/lockstep";
        for (const char* folder : {"level", "objects"}) {
            std::filesystem::create_directories(std::string("data/") + folder);
            for (const auto& f : std::filesystem::directory_iterator(from / folder))
                std::filesystem::copy_file(
                    f.path(), "data/" + std::string(folder) + "/" + f.path().filename().string());
        }
        std::filesystem::create_directories("data/object_prototypes");
        custom_object_type::invalidate_all_objects();
    }
    void TearDown() override {
        custom_object_type::invalidate_all_objects();
        last_draw_position() = screen_position();
        shipped_window::TearDown();
    }

    // Plays the level from its file as the game does: a fresh start of the dice and the
    // controls, then each cycle the recorded byte, the level's cycle and the camera, with a frame
    // drawn every draw_every cycles (never at 0). Frames at the labelled cycles are saved.
    std::vector<cycle_sums> play(int draw_every, const std::string& label = "") {
        last_draw_position() = screen_position();
        const level_ptr lvl(new level("lockstep.cfg", level::from_file()));
        lvl->finish_loading();
        lvl->set_as_current_level();
        controls::set_delay(0);
        // Seeded once the level is loaded, as a networked game starts.
        rng::set_seed(0);
        EXPECT_EQ(lvl->get_chars().size(), 51u);

        std::vector<cycle_sums> sums;
        screen_position camera;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            {
                const controls::local_controls_lock held(controls_of_cycle(recorded, cycle));
                lvl->process();
            }
            const bool drawn = draw_every > 0 && cycle % draw_every == 0;
            if (drawn) start_frame();
            draw_scene(*lvl, camera, nullptr, drawn);
            if (drawn && !label.empty() && (cycle == 60 || cycle == 300 || cycle == cycles)) {
                graphics::flush_blit_texture();
                gl_test_support::read_and_save_window(width, height,
                                                      label + "-" + std::to_string(cycle));
            }
            sums.push_back(sums_of(*lvl));
        }
        hero_end_x_ = lvl->player()->x();
        return sums;
    }

    int hero_end_x_ = 0;
};

TEST_F(LockStep, TheSameRecordedControlsGiveTheSameGameHoweverOftenFramesAreDrawn) {
    const std::vector<cycle_sums> first = play(0);
    ASSERT_EQ(first.size(), std::size_t(cycles));
    // A game in which things happen: the sums move, and the player ends past the low wall.
    int changes = 0;
    for (int i = 1; i < cycles; ++i)
        changes += !(first[i] == first[i - 1]);
    EXPECT_GT(changes, cycles * 9 / 10);
    EXPECT_GT(hero_end_x_, 448);

    const struct {
        int draw_every;
        const char* label;
    } runs[] = {{0, ""}, {1, "every"}, {3, "third"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.draw_every
                         ? "a frame drawn every " + std::to_string(r.draw_every) + " cycles"
                         : std::string("no frames drawn"));
        const std::vector<cycle_sums> again = play(r.draw_every, r.label);
        ASSERT_EQ(again.size(), first.size());
        for (int i = 0; i < cycles; ++i)
            ASSERT_TRUE(again[i] == first[i]) << "cycle " << i + 1 << " differs";
    }

    // And what every build and every machine plays: the committed sums.
    expect_committed_sums(fixtures() + "/checksums.txt", sums_header, first,
                          "lockstep-checksums.txt");
}

}  // namespace
