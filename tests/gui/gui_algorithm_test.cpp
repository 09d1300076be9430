/*
 * Loads HUD files written by the tests, runs their formulas and checks the pixels, hook calls,
 * error reports and exceptions that result. A test writes its files, fetches the HUD by name, and
 * then calls process to advance the cycle and draw to run the drawing commands against the shared
 * level object. The order matters: the parity of the cycle decides whether a draw evaluates its
 * formula or replays earlier commands, and new_level starts the count again. Hooks and the current
 * GL colour are global state, so the tests that change them put them back.
 */
#include "gui/gui_algorithm.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"
#include "gui/gui_formula_functions.hpp"
#include "gui/gui_hooks.hpp"
#include "gui/rolling_number.hpp"
#include "gui_test_support.hpp"

namespace {

using game_logic::formula_callable_ptr;
using game_logic::map_formula_callable;

const std::uint32_t black = rgba_word(0, 0, 0);
const std::uint32_t white = rgba_word(255, 255, 255);
const std::uint32_t green = rgba_word(0, 255, 0);

class GuiAlgorithm : public gui_test {
protected:
    // The links make the shipped status bar and default HUD available next to the HUD files the
    // tests write. The level is made anew for each test, so values added to it in one do not reach
    // the next.
    void SetUp() override {
        gui_test::SetUp();
        std::filesystem::create_symlink(source_root() + "/images/statusbar.png",
                                        "images/statusbar.png");
        std::filesystem::create_directories("data/gui");
        std::filesystem::create_symlink(source_root() + "/data/gui/default.cfg",
                                        "data/gui/default.cfg");
        // 8 x 8 squares: an opaque white one and an opaque green one.
        write_image("images/white.png",
                    make_gl_surface(8, 8, std::vector<std::uint32_t>(64, white)));
        write_image("images/green.png",
                    make_gl_surface(8, 8, std::vector<std::uint32_t>(64, green)));
        level_ = new map_formula_callable;
    }

    // The body needs its own final newline, since the closing tag is appended directly to it. The
    // stream is a temporary that closes at the end of the statement, so the file is complete
    // before a HUD is loaded from it.
    static void write_hud(const std::string& name, const std::string& body) {
        std::ofstream("data/gui/" + name + ".cfg") << "[gui]\n" << body << "[/gui]\n";
    }
    // A square animation of one of the test images, drawn at scale 1.
    static std::string square(const std::string& id, const std::string& image) {
        // The HUD file needs such a block for each name its formulas draw; the id here is what
        // draw_animation looks up.
        return "[animation]\nid=" + id + "\nimage=" + image +
               ".png\nx=0\ny=0\nw=8\nh=8\nscale=1\n[/animation]\n";
    }

    formula_callable_ptr level_;
};

// The same fixture under a second name: googletest runs suites whose names end in DeathTest before
// the others.
typedef GuiAlgorithm GuiAlgorithmDeathTest;

TEST_F(GuiAlgorithm, OnProcessRunsOnEverySecondCycleAfterANewLevel) {
    // The hook's lambda captures nothing, so it can reach the list only if that is static. A
    // static list outlives the test, hence the clear before use in case the test is repeated.
    static std::vector<int> seen;
    seen.clear();
    const gui_hooks saved = get_gui_hooks();
    gui_hooks hooks = saved;
    hooks.execute_object_command = [](game_logic::formula_callable&, const variant& v) {
        seen.push_back(v.as_int());
    };
    set_gui_hooks(hooks);
    write_hud("counting", "on_process=\"cycle * 10\"\n");
    const gui_algorithm_ptr hud = gui_algorithm::get("counting");
    // Before the first process call there is no level to hand out, and the answer is the same null
    // as for an unknown name.
    EXPECT_TRUE(hud->get_value("level").is_null());
    EXPECT_TRUE(hud->get_value("no_such_name").is_null());
    for (int i = 0; i != 5; ++i)
        hud->process(*level_);
    hud->new_level();
    for (int i = 0; i != 3; ++i)
        hud->process(*level_);
    set_gui_hooks(saved);
    // Cycles 1 to 5 run the formula at 2 and 4, giving 20 and 40. After new_level the count
    // restarts, so cycles 1 to 3 run it once more, at 2.
    EXPECT_EQ(seen, (std::vector<int>{20, 40, 20}));
    EXPECT_EQ(hud->get_value("level").as_callable(), level_.get());
    EXPECT_EQ(hud->get_value("cycle").as_int(), 3);
}

TEST_F(GuiAlgorithm, IncludesDrawAfterTheHudInOrderEachStartingWhite) {
    // Each include lives in its own file with its own animations, so both can be told apart by
    // colour and position in the frame.
    write_hud("inc_a", "on_draw=\"draw_animation('w', 20, 0)\"\n" + square("w", "white"));
    write_hud("inc_b",
              "on_draw=\"[draw_animation('g', 4, 0), draw_animation('missing', 0, 0)]\"\n" +
                  square("g", "green"));
    // The HUD's own red tint halves its square's white over black; its includes draw untinted.
    write_hud("inc_main",
              "includes=\" inc_a , , inc_b \"\non_draw=\"[color(255, 0, 0, 128), "
              "[draw_animation('w', 0, 0), draw_animation('w', 30, 0)]]\"\n" +
                  square("w", "white"));
    const gui_algorithm_ptr hud = gui_algorithm::get("inc_main");
    hud->draw(*level_);
    gl_test_support::save_frame("");
    // inc_b's green drawn over the main HUD's red at 4..7; inc_a's white at 20..27 untinted.
    EXPECT_EQ(pixel(2, 2), rgba_word(128, 0, 0));
    EXPECT_EQ(pixel(6, 2), green);
    EXPECT_EQ(pixel(22, 2), white);
    EXPECT_EQ(pixel(32, 2), rgba_word(128, 0, 0));
    EXPECT_EQ(pixel(50, 2), black);
}

TEST_F(GuiAlgorithm, OddCyclesReplayTheCommandsOfTheLastEvaluation) {
    write_hud("moving",
              "on_draw=\"draw_animation('w', level.n * 20, 0)\"\n" + square("w", "white"));
    // The formula multiplies n by 20, so n = 1 puts the square at 20 to 27 and n = 2 at 40 to 47;
    // the two pixels sampled below tell which value was used.
    map_formula_callable* lvl = static_cast<map_formula_callable*>(level_.get());
    lvl->add("n", variant(1));
    const gui_algorithm_ptr hud = gui_algorithm::get("moving");
    hud->new_level();
    hud->process(*level_);  // cycle 1: nothing cached yet, so the first draw evaluates
    hud->draw(*level_);
    EXPECT_EQ(pixel(22, 2), white);
    lvl->add("n", variant(2));
    gl_test_support::clear_to(0, 0, 0);
    // The cycle is still 1, so the commands made with n = 1 are used again and the new value has
    // no effect yet.
    hud->draw(*level_);
    EXPECT_EQ(pixel(22, 2), white) << "replayed";
    EXPECT_EQ(pixel(42, 2), black);
    hud->process(*level_);  // cycle 2: every draw evaluates
    gl_test_support::clear_to(0, 0, 0);
    hud->draw(*level_);
    EXPECT_EQ(pixel(22, 2), black);
    EXPECT_EQ(pixel(42, 2), white);
}

TEST_F(GuiAlgorithm, AHudWithoutOnDrawStillDrawsItsIncludes) {
    write_hud("only_a", "on_draw=\"draw_animation('w', 20, 0)\"\n" + square("w", "white"));
    write_hud("no_draw", "includes=only_a\n");
    gui_algorithm::get("no_draw")->draw(*level_);
    EXPECT_EQ(pixel(22, 2), white);
    EXPECT_EQ(pixel(2, 2), black);
}

// Animations the frame refuses are reported with the file and left out; the HUD draws the rest.
TEST_F(GuiAlgorithm, RefusedAnimationsAreLeftOut) {
    write_hud("anims", "on_draw=\"[draw_animation('none', 0, 0), draw_animation('hit', 0, 0), "
                       "draw_animation('w', 20, 0)]\"\n" +
                           square("w", "white") +
                           "[animation]\nid=none\nimage=white.png\nframes=0\n[/animation]\n"
                           "[animation]\nid=hit\nimage=white.png\nw=8\nh=8\nhit_frames=one\n"
                           "[/animation]\n");
    // Must be in place before the HUD is fetched, because the refusals are printed during loading.
    diagnostics::capture printed;
    const gui_algorithm_ptr hud = gui_algorithm::get("anims");
    const std::string report = printed.take();
    for (const char* id : {"none", "hit"}) {
        EXPECT_NE(report.find(std::string("ERROR: HUD FILE data/gui/anims.cfg: THE ANIMATION '") +
                              id + "' IS LEFT OUT"),
                  std::string::npos)
            << report;
    }
    EXPECT_NE(report.find("HAS 0 FRAMES"), std::string::npos) << report;
    EXPECT_NE(report.find("HAS THE HIT FRAME 'one'"), std::string::npos) << report;
    // A refused animation is simply not there: its lookup gives null, and the draw commands naming
    // it have to draw nothing instead of stopping the rest of the list.
    EXPECT_FALSE(hud->get_frame("none"));
    hud->draw(*level_);
    gl_test_support::save_frame("");
    EXPECT_EQ(pixel(22, 2), white);
    EXPECT_EQ(pixel(2, 2), black);
}

// A formula that fails while it is read refuses the HUD; one that fails while it runs (a formula
// error, a type error, its budget) is reported and leaves the HUD out from then on, while its
// includes go on.
TEST_F(GuiAlgorithm, FailingFormulasAreReportedAndLeaveTheHudOut) {
    // Neither formula reads anything from the HUD, and both fail while get loads the file. The
    // cases further down depend on cycle, so they load and fail only when run.
    write_hud("heavy", "on_draw=\"sum(map(range(16000000), 'v', sum(range(v))))\"\n");
    write_hud("typed", "on_process=\"size(5)\"\n");
    for (const char* name : {"heavy", "typed"}) {
        try {
            gui_algorithm::get(name);
            ADD_FAILURE() << name << " was loaded";
        } catch (const gui_algorithm_error& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("HUD file data/gui/") + name +
                                                  ".cfg: \""),
                      std::string::npos)
                << e.what();
        }
    }

    write_hud("inc_w", "on_draw=\"draw_animation('w', 20, 0)\"\n" + square("w", "white"));
    // Each failing branch is guarded by cycle > 1, so the first pass works and the failure comes
    // at cycle 2. For the budget case that means 2 * 5000 = 10000 ranges of growing length, about
    // 50 million elements together.
    const struct {
        const char* name;
        const char* body;
        const char* key;
    } cases[] = {
        {"index", "on_draw=\"if(cycle > 1, cycle[0], draw_animation('w', 0, 0))\"\n", "on_draw"},
        {"type", "on_draw=\"if(cycle > 1, size(cycle), draw_animation('w', 0, 0))\"\n", "on_draw"},
        {"budget",
         "on_draw=\"if(cycle > 1, size(map(range(cycle * 5000), 'v', range(v))), "
         "draw_animation('w', 0, 0))\"\n",
         "on_draw"},
        {"process", "on_process=\"if(cycle > 1, cycle[0], 0)\"\non_draw=\"draw_animation('w', 0, 0)\"\n",
         "on_process"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_hud(c.name, std::string("includes=inc_w\n") + c.body + square("w", "white"));
        const gui_algorithm_ptr hud = gui_algorithm::get(c.name);
        gl_test_support::clear_to(0, 0, 0);
        hud->process(*level_);
        hud->draw(*level_);
        // At cycle 1 the HUD's own square is still drawn, which shows that the later black pixel
        // comes from the failure and not from a HUD that never worked.
        EXPECT_EQ(pixel(2, 2), white);
        diagnostics::capture printed;
        // Cycles 2 to 5: the first of them fails, and the others show that the HUD stays out and
        // that the error is not printed again.
        for (int i = 0; i != 4; ++i) {
            hud->process(*level_);
            gl_test_support::clear_to(0, 0, 0);
            hud->draw(*level_);
        }
        const std::string report = printed.take();
        const std::string line = std::string("ERROR: HUD FILE data/gui/") + c.name + ".cfg: \"" +
                                 c.key + "\" FAILS (";
        EXPECT_NE(report.find(line), std::string::npos) << report;
        // Searches again from one character past the first match; a second match would mean a
        // second report.
        EXPECT_EQ(report.find(line, report.find(line) + 1), std::string::npos) << "reported once";
        EXPECT_NE(report.find("); THE HUD IS LEFT OUT\n"), std::string::npos);
        gl_test_support::save_frame(c.name);
        EXPECT_EQ(pixel(2, 2), black);
        EXPECT_EQ(pixel(22, 2), white);
    }
}

TEST_F(GuiAlgorithm, DrawTextUsesTheDefaultFontAtTwiceItsSize) {
    write_hud("texts", "on_draw=\"draw_text('SCORE 12', 10, 20)\"\n");
    gui_algorithm::get("texts")->draw(*level_);
    const std::vector<std::uint32_t> hud = gl_test_support::read_frame(0, 0, 256, 60);
    gl_test_support::save_frame("hud");
    gl_test_support::clear_to(0, 0, 0);
    const rect area = graphical_font::get("default")->draw(10, 20, "SCORE 12", 2);
    // Without a drawn width to check, two empty frames would compare equal and the test would
    // prove nothing.
    EXPECT_GT(area.w(), 60);
    EXPECT_EQ(hud, gl_test_support::read_frame(0, 0, 256, 60));
}

TEST_F(GuiAlgorithm, ANameLeavingTheFolderOrAnIncludeCycleIsRefused) {
    write_hud("cyc_self", "includes=cyc_self\n");
    write_hud("cyc_a", "includes=cyc_b\n");
    // The default HUD is listed first and loads without trouble; it must not appear in the chain,
    // which names only the HUDs that form the cycle.
    write_hud("cyc_b", "includes=\"default, cyc_a\"\n");
    static const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"/etc/hud", "HUD name '/etc/hud' is an absolute path"},
        {"../hud", "HUD name '../hud' leads out of the HUD folder"},
        {"x/../../hud", "HUD name 'x/../../hud' leads out of the HUD folder"},
        {"", "a HUD needs a name"},
        {"cyc_self", "HUD 'cyc_self' includes itself: cyc_self -> cyc_self"},
        {"cyc_a", "HUD 'cyc_a' includes itself: cyc_a -> cyc_b -> cyc_a"},
    };
    for (const auto& c : cases) {
        // Twice: a refused HUD is not left half made in the cache.
        for (int round = 0; round != 2; ++round) {
            try {
                gui_algorithm::get(c.name);
                ADD_FAILURE() << c.name << " was loaded";
            } catch (const gui_algorithm_error& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
    }
    // A name with dots that stays inside the folder is fine.
    write_hud("v1..2", "");
    EXPECT_TRUE(gui_algorithm::get("v1..2"));
}

TEST_F(GuiAlgorithm, DrawNumberReusesTheCommandsOfItsLastFourCalls) {
    const gui_algorithm_ptr hud = gui_algorithm::get("default");
    // Formulas evaluated outside a HUD file need this table to know the drawing functions.
    gui_command_function_symbol_table symbols(hud.get());
    auto eval = [&](const std::string& text) {
        return game_logic::formula(ksn::value(text), &symbols).execute();
    };
    // Keeping this result alive matters for the last comparison: its address cannot be given to a
    // new object, so equal pointers can only mean reuse.
    const variant first = eval("draw_number(1250, 3, 100, 10)");
    EXPECT_EQ(eval("draw_number(1250, 3, 100, 10)").as_callable(), first.as_callable());
    // Four calls with other numbers, 0 to 3, fill all the places and push the first call out.
    for (int i = 0; i != 4; ++i)
        eval("draw_number(" + std::to_string(i) + ", 3, 100, 10)");
    EXPECT_NE(eval("draw_number(1250, 3, 100, 10)").as_callable(), first.as_callable());

    // Colours keep their low bytes.
    hud->execute_command(eval("color(256, 300, -1, 255)"));
    // The current colour is read as floats from 0 to 1, so it is scaled by 255 and rounded. 256
    // keeps 0, 300 keeps 300 - 256 = 44, and -1 keeps 255.
    GLubyte c[4];
    GLfloat f[4];
    glGetFloatv(GL_CURRENT_COLOR, f);
    for (int i = 0; i != 4; ++i)
        c[i] = GLubyte(f[i] * 255 + 0.5f);
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{0, 44, 255, 255}));
    // The current colour outlives the test and would tint whatever is drawn next.
    glColor4ub(255, 255, 255, 255);
}

TEST_F(GuiAlgorithmDeathTest, AHudCountOfPlacesBeyondTheBuffersStops) {
    const gui_algorithm_ptr hud = gui_algorithm::get("default");
    gui_command_function_symbol_table symbols(hud.get());
    // 128 is the first count refused; 127 is the largest allowed.
    EXPECT_DEATH(game_logic::formula(ksn::value("draw_number(5, 128, 0, 0)"), &symbols).execute(),
                 "draw_number: the count of places must lie between 0 and 127, not 128");
}

TEST_F(GuiAlgorithm, DefaultHudShowsRollingCountersOverTheBar) {
    map_formula_callable* player = new map_formula_callable;
    player->add("lives", variant(3)).add("coins", variant(42)).add("score", variant(1250));
    static_cast<map_formula_callable*>(level_.get())->add("player", variant(player));
    const gui_algorithm_ptr hud = gui_algorithm::get("default");
    hud->new_level();
    // Two calls bring the cycle to 2, the first one on which on_process runs.
    hud->process(*level_);
    hud->process(*level_);
    hud->draw(*level_);
    const std::string path = gl_test_support::save_frame("hud");
    const std::vector<std::uint32_t> drawn = gl_test_support::read_frame(0, 0, 256, 60);
    // The bar's wooden frame fills the top row.
    EXPECT_NE(drawn[0], black) << path;

    // Each counter's cells hold exactly the rolling digits over the bar's dark window.
    static const struct { int number, places, x; } counters[] = {{300, 2, 72}, {4200, 3, 188}};
    for (const auto& c : counters) {
        // Clears to the colour behind the digits in the HUD, so that see-through pixels in the
        // digits give the same result in both frames.
        gl_test_support::clear_to(24, 30, 50);
        graphics::blit_queue q;
        ASSERT_TRUE(draw_rolling_number(q, c.number, c.places, c.x, 33));
        q.do_blit();
        const std::vector<std::uint32_t> alone =
            gl_test_support::read_frame(c.x, 33, 18 * c.places, 14);
        std::vector<std::uint32_t> in_hud;
        // The saved frame is one run of pixels, 256 to a row, so the counter's 14 rows are cut out
        // one by one in the order read_frame delivers them.
        for (int y = 33; y != 47; ++y) {
            in_hud.insert(in_hud.end(), drawn.begin() + y * 256 + c.x,
                          drawn.begin() + y * 256 + c.x + 18 * c.places);
        }
        EXPECT_EQ(in_hud, alone) << c.number << "; frame " << path;
    }
}

}  // namespace

namespace {

TEST_F(GuiAlgorithmDeathTest, WrongArgumentCountsStop) {
    // When the HUD is loaded...
    write_hud("three_args", "on_draw=\"draw_number(1, 2, 3)\"\n");
    EXPECT_DEATH(gui_algorithm::get("three_args"),
                 "ERROR: incorrect number of arguments to function 'draw_number'");
    // ...and the one count that the range lets through, when the formula runs.
    write_hud("six_args",
              "on_draw=\"draw_animation_area('w', 0, 0, 1, 2, 3)\"\n" + square("w", "white"));
    // Loading happens outside the death check, so the test also shows that six arguments are
    // accepted until the formula is run.
    const gui_algorithm_ptr hud = gui_algorithm::get("six_args");
    EXPECT_DEATH(hud->draw(*level_), regex_literal("args().size() == 7: 6 vs 7"));
}

}  // namespace
