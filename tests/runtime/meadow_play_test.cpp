// The shipped meadow played from recorded controls with the shipped object types, as the game
// plays a level: the hero runs right, squashes the first ant, is hit by the second, crosses the
// bridge taking its coins, climbs the step, jumps up to the island and opens its door, which
// hands the level its portal to the cave. Frames are saved at the moments that matter, and the
// sums of every cycle are the same drawn and undrawn, and on every build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_test_support.hpp"
#include "graphics/font.hpp"
#include "runtime/achievements.hpp"
#include "runtime/joystick.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/speech_dialog.hpp"
#include "shipped_play_support.hpp"

namespace {

using namespace recorded_play;

const int cycles = 600;

// Runs right and jumps onto the first ant; climbs the hill into the second, which hits him;
// jumps onto the bridge through its coins, runs on through the boots and jumps at the plateau,
// knocking his head on the island; from the ground below the step of boards he jumps up onto
// it, and from it up and left onto the island, whose coins he runs through; back right to the
// door, where he presses up.
const std::vector<held_from> recorded = {
    {0, 0},        {20, right},   {40, right | jump}, {57, jump},         {62, 0},
    {85, right},   {95, right | jump},  {115, right},  {135, right | jump}, {155, right},
    {190, right | jump}, {208, right}, {246, right | jump}, {270, right}, {318, right | jump},
    {340, right},  {383, jump},   {400, 0},     {425, left | jump}, {445, left},
    {485, 0},      {500, right},  {537, 0},     {545, up},    {555, 0},
};

const char* const sums_header =
    "# The meadow's sums of each cycle, played from its case's recorded controls: cycle, the\n"
    "# level's checksum, the digest of its characters. When the game changes, its case writes\n"
    "# the sums it played beside its frames, as meadow-checksums.txt.\n";

// The frames saved, at the moments they show.
const std::vector<std::pair<int, std::string>> named_frames = {
    {1, "start"},    {52, "mid-jump"}, {72, "squash"},  {176, "hit"},
    {276, "bridge"}, {460, "island"},  {550, "door"},
};

// What a cycle shows of the hero and the creatures he meets.
struct moment {
    int x = 0, y = 0, lives = 0, coins = 0, gems = 0, hitpoints = 0;
    std::string animation;
    bool standing = false;
    bool ant_squashed = false;
    std::string door;
    bool banner = false;
};

class MeadowPlay : public shipped_play {
protected:
    // Plays the meadow, keeping what each cycle showed and the first portal offered.
    std::vector<cycle_sums> play_meadow(bool drawn) {
        moments_.assign(cycles + 1, moment());
        portal_cycle_ = 0;
        return play("meadow.cfg", recorded, cycles, drawn, named_frames,
                    [this](level& lvl, int cycle, const level::portal* portal) {
                        if (portal && !portal_cycle_) {
                            portal_cycle_ = cycle;
                            portal_ = *portal;
                        }
                        const custom_object& hero = hero_of(lvl);
                        moment& m = moments_[size_t(cycle)];
                        m.x = hero.x();
                        m.y = hero.y();
                        m.lives = var(hero, "lives");
                        m.coins = var(hero, "coins");
                        m.gems = var(hero, "gems");
                        m.hitpoints = hero.hitpoints();
                        m.animation = hero.current_frame().id();
                        m.standing = hero.is_standing(lvl) != 0;
                        m.banner = is_achievement_displayed();
                        for (const level_entity_ptr& c : lvl.get_chars()) {
                            const custom_object& o = static_cast<const custom_object&>(*c);
                            if (o.type()->id() == "ant_black" &&
                                o.current_frame().id() == "squashed")
                                m.ant_squashed = true;
                            if (o.type()->id() == "door") m.door = o.current_frame().id();
                        }
                    });
    }

    std::vector<moment> moments_;
    int portal_cycle_ = 0;
    level::portal portal_;
};

TEST_F(MeadowPlay, RecordedControlsPlayTheMeadowAlikeOnEveryRunAndBuild) {
    RUN_IN_OWN_PROCESS();
    const std::vector<cycle_sums> first = play_meadow(true);
    ASSERT_EQ(first.size(), std::size_t(cycles));
    const std::vector<moment> seen = moments_;

    // The moments the frames show, and the counters the HUD shows at them.
    EXPECT_EQ(seen[1].x, 48);
    EXPECT_TRUE(seen[1].standing);
    EXPECT_EQ(seen[52].animation, "jump");
    EXPECT_FALSE(seen[52].standing);
    EXPECT_FALSE(seen[71].ant_squashed);
    EXPECT_TRUE(seen[72].ant_squashed) << "landed on the first ant";
    EXPECT_EQ(seen[72].hitpoints, 4);
    EXPECT_EQ(seen[175].hitpoints, 4);
    EXPECT_EQ(seen[176].animation, "hurt") << "walked into the second ant";
    EXPECT_EQ(seen[176].hitpoints, 3);
    EXPECT_EQ(seen[276].coins, 4) << "the bridge's coins";
    EXPECT_TRUE(seen[276].standing);
    EXPECT_EQ(seen[276].y, 312) << "on the bridge";
    EXPECT_TRUE(seen[460].standing);
    EXPECT_EQ(seen[460].y, 152) << "on the island";
    EXPECT_GT(seen[460].x, 1088);
    EXPECT_EQ(seen[cycles].coins, 7) << "and the island's";
    EXPECT_EQ(seen[cycles].gems, 2) << "the hill's and the one below the island";
    EXPECT_EQ(seen[cycles].lives, 3);
    EXPECT_EQ(seen[cycles].hitpoints, 3);
    // The first coin earns its achievement, once: the banner shows from it on, and not in the
    // run after.
    EXPECT_FALSE(seen[255].banner);
    EXPECT_TRUE(seen[256].banner) << "the first coin's achievement";
    EXPECT_TRUE(achievement::attain("first_coin") == false);
    // Up in front of the door opens it, and once open it hands the level its portal.
    EXPECT_EQ(seen[545].door, "shut");
    EXPECT_EQ(seen[550].door, "opening");
    EXPECT_EQ(portal_cycle_, 562);
    EXPECT_EQ(portal_.level_dest, "cave.cfg");
    EXPECT_EQ(portal_.dest_label, "cave_start");
    EXPECT_EQ(portal_.transition, "fade");

    // Drawn or not, the same game; and what every build plays: the committed sums.
    const std::vector<cycle_sums> again = play_meadow(false);
    ASSERT_EQ(again.size(), first.size());
    for (const moment& m : moments_)
        EXPECT_FALSE(m.banner) << "the achievement shown again";
    for (int i = 0; i < cycles; ++i)
        ASSERT_TRUE(again[size_t(i)] == first[size_t(i)]) << "cycle " << i + 1 << " differs";
    expect_committed_sums(root_ + "/tests/runtime/fixtures/meadow/checksums.txt", sums_header,
                          first, "meadow-checksums.txt");
}


// Up pressed by the sign opens its dialog over the running meadow; pushed keys answer it: down
// and Return choose "Any hints?", whose own dialog shows the hint until a key goes on.
TEST_F(MeadowPlay, TheSignIsReadAndItsQuestionAnsweredByKeys) {
    RUN_IN_OWN_PROCESS();
    // No joystick is attached here: a still one, so that only the keys answer.
    set_speech_dialog_joystick({[] {}, [] { return false; }, [] { return false; },
                                [](int) { return false; }});
    stop_skipping_game();
    use_default_keys();
    // The dialog's text, and only the keys pushed here.
    const font::manager ttf;
    input_test_support::drain_queue();
    input_test_support::use_fake_devices();
    std::vector<std::string> pages;
    std::vector<std::vector<std::string>> answers;
    const speech_dialog* answered = nullptr;
    frame_script script([&](int) {
        const level& lvl = level::current();
        speech_dialog* d = dynamic_cast<speech_dialog*>(lvl.current_speech_dialog().get());
        if (!d || d == answered || d->text().empty() ||
            d->revealed() < int(d->text()[0].size()))
            return;
        answered = d;
        pages.push_back(d->text()[0]);
        answers.push_back(d->options());
        if (pages.size() == 1) shown_frames::take_next(width, height, "sign-asks");
        if (d->options().empty()) {
            input_test_support::push(input_test_support::key_event(SDL_KEYDOWN, SDLK_SPACE));
        } else {
            input_test_support::push(input_test_support::key_event(SDL_KEYDOWN, SDLK_DOWN));
            input_test_support::push(input_test_support::key_event(SDL_KEYDOWN, SDLK_RETURN));
        }
    });
    int read = 0;
    play("meadow.cfg", {{0, 0}, {20, right}, {50, 0}, {60, up}, {62, 0}}, 80, true, {},
         [&read](level& lvl, int, const level::portal*) {
             for (const level_entity_ptr& c : lvl.get_chars()) {
                 const custom_object& o = static_cast<const custom_object&>(*c);
                 if (o.type()->id() == "sign") read = var(o, "read");
             }
         });
    set_speech_dialog_joystick(
        {&joystick::update, &joystick::up, &joystick::down, &joystick::button});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], "Jump on ants, not into them! Up at the door.");
    EXPECT_EQ(answers[0], (std::vector<std::string>{"Thanks!", "Any hints?"}));
    EXPECT_EQ(pages[1], "Hold jump to leap higher. The winged boots help even more.");
    EXPECT_TRUE(answers[1].empty());
    EXPECT_EQ(read, 1);
}

}  // namespace
