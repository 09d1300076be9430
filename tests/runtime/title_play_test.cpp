// The shipped title screen played from recorded controls with the shipped object types: a press
// of jump made on it leads into the meadow, where a jump already held as it loads leads nowhere
// until it is let go and pressed again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shipped_play_support.hpp"

namespace {

using namespace recorded_play;

struct title_case {
    const char* what;
    std::vector<held_from> recorded;
    // The first cycle that offers a portal; 0 for none in the cycles played.
    int portal_cycle;
};

const int cycles = 150;

const std::vector<title_case> cases = {
    {"nothing pressed", {{0, 0}}, 0},
    // Walking meets the knoll, whose slope the hero climbs only by jumping.
    {"right held", {{0, right}}, 0},
    {"jump pressed once", {{0, 0}, {40, jump}, {48, 0}}, 40},
    {"jump pressed while walking", {{0, right}, {70, right | jump}}, 70},
    {"jump held from the start", {{0, jump}}, 0},
    {"jump held from the start, let go and pressed", {{0, jump}, {50, 0}, {51, jump}}, 51},
    {"other controls pressed", {{0, 0}, {20, up}, {30, attack}, {40, down}, {50, left}}, 0},
};

class TitlePlay : public shipped_play {};

}  // namespace

TEST_F(TitlePlay, AFreshPressOfJumpLeadsIntoTheMeadow) {
    RUN_IN_OWN_PROCESS();
    for (const title_case& c : cases) {
        SCOPED_TRACE(c.what);
        int first = 0;
        level::portal taken;
        play("titlescreen.cfg", c.recorded, cycles, false, {},
             [&](level&, int cycle, const level::portal* portal) {
                 if (!portal || first) return;
                 first = cycle;
                 taken = *portal;
             });
        EXPECT_EQ(first, c.portal_cycle);
        if (!first) continue;
        EXPECT_EQ(taken.level_dest, "meadow.cfg");
        EXPECT_EQ(taken.dest_label, "");
        EXPECT_TRUE(taken.dest_starting_pos) << "the hero arrives where the meadow starts him";
        EXPECT_EQ(taken.transition, "fade");
    }
}
