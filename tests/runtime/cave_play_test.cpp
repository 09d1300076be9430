// The shipped cave played from recorded controls with the shipped object types: the segment
// controller adds the segments ahead of the hero and takes away those he has left, and he
// stands on each of them as he runs through; the first bat dives at him as he passes below and
// flies back to its perch; the cave is dark but round him, where his lantern shines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shipped_play_support.hpp"

namespace {

using namespace recorded_play;

const int cycles = 480;

// Runs right with a jump every fifty cycles: over the first ant, the step, the pit's boards,
// the pillar and the rises beyond, to the rock at the end.
const std::vector<held_from> recorded = {
    {0, 0},         {20, right},    {40, right | jump},  {60, right},  {100, right | jump},
    {120, right},   {150, right | jump}, {170, right},   {200, right | jump}, {220, right},
    {250, right | jump}, {270, right}, {300, right | jump}, {320, right}, {350, right | jump},
    {370, right},   {400, right | jump}, {420, right},   {450, right | jump}, {470, right},
};

const std::vector<std::pair<int, std::string>> named_frames = {
    {5, "start"}, {130, "bat"}, {231, "pillar"}, {400, "far"}};

// Which of the four segments are in the level, "0" to "3" in order.
std::string segments_of(level& lvl) {
    std::string active;
    for (const char* name : {"0", "1", "2", "3"})
        active += lvl.sub_levels().at(name).active ? '1' : '0';
    return active;
}

// The summed red, green and blue of a square of the frame.
long long brightness(const std::vector<std::uint32_t>& frame, int cx, int cy, int half) {
    long long sum = 0;
    for (int y = cy - half; y < cy + half; ++y) {
        for (int x = cx - half; x < cx + half; ++x) {
            const std::uint32_t w = frame[size_t(y) * 800 + size_t(x)];
            sum += (w & 0xff) + ((w >> 8) & 0xff) + ((w >> 16) & 0xff);
        }
    }
    return sum;
}

struct moment {
    int x = 0, y = 0;
    bool standing = false;
    std::string segments;
    // The first bat's place and animation.
    int bat_x = 0, bat_y = 0;
    std::string bat;
    // The hero's middle on the screen.
    int screen_x = 0, screen_y = 0;
};

class CavePlay : public shipped_play {};

TEST_F(CavePlay, SegmentsComeAndGoABatDivesAndGoesHomeAndTheLanternLightsTheDark) {
    RUN_IN_OWN_PROCESS();
    std::vector<moment> seen(cycles + 1);
    play("cave.cfg", recorded, cycles, true, named_frames,
         [&seen](level& lvl, int cycle, const level::portal*) {
             const custom_object& hero = hero_of(lvl);
             moment& m = seen[size_t(cycle)];
             m.x = hero.x();
             m.y = hero.y();
             m.standing = hero.is_standing(lvl) != 0;
             m.segments = segments_of(lvl);
             const screen_position& camera = last_draw_position();
             m.screen_x = hero.midpoint().x - camera.x / 100;
             m.screen_y = hero.midpoint().y - camera.y / 100;
             for (const level_entity_ptr& c : lvl.get_chars()) {
                 const custom_object& o = static_cast<const custom_object&>(*c);
                 if (o.type()->id() == "cave_bat" && o.x() < 800) {
                     m.bat_x = o.x();
                    m.bat_y = o.y();
                     m.bat = o.current_frame().id();
                 }
             }
         });

    // The segments near him, two ahead; those he left behind go.
    EXPECT_EQ(seen[5].segments, "1100");
    EXPECT_EQ(seen[190].segments, "1111");
    EXPECT_EQ(seen[400].segments, "0111");
    EXPECT_EQ(seen[cycles].segments, "0011");
    // Solid as they come: he stands on the floor of each, the pit's boards and the pillar.
    const struct {
        int cycle, x_above, y;
    } stood[] = {{5, 0, 408}, {190, 768, 472}, {261, 944, 312}, {300, 1088, 408},
                 {390, 1472, 408}, {441, 1700, 408}};
    for (const auto& s : stood) {
        SCOPED_TRACE(s.cycle);
        EXPECT_TRUE(seen[size_t(s.cycle)].standing);
        EXPECT_GT(seen[size_t(s.cycle)].x, s.x_above);
        EXPECT_EQ(seen[size_t(s.cycle)].y, s.y);
    }

    // The first bat hangs until he passes below, then dives.
    EXPECT_EQ(seen[90].bat, "hang");
    EXPECT_EQ(seen[90].bat_y, 104);
    int deepest = 0;
    bool swooped = false;
    for (const moment& m : seen) {
        swooped = swooped || m.bat == "swoop";
        deepest = std::max(deepest, m.bat_y);
    }
    EXPECT_TRUE(swooped);
    EXPECT_GT(deepest, 104 + 150);
    // It flies back while he runs on, out of sight, and hangs on its perch again before its
    // segment goes.
    EXPECT_EQ(seen[400].bat, "hang");
    EXPECT_EQ(seen[400].bat_x, 560);
    EXPECT_EQ(seen[400].bat_y, 104);

    // The dark level is lit round the hero: the soil under him is brighter than the same soil
    // five hundred pixels ahead.
    const moment& start = seen[5];
    const long long lit =
        brightness(frames_["start"], start.screen_x, start.screen_y + 100, 24);
    const long long dark =
        brightness(frames_["start"], start.screen_x + 500, start.screen_y + 100, 24);
    EXPECT_GT(lit * 2, dark * 3) << lit << " against " << dark;
}

}  // namespace
