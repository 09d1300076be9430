// The speech dialog functions in the meadow, played by events pushed frame by frame: speakers
// taking turns, answers run on the object that showed the dialog, Escape's skip and its default
// answer, the window closed mid-dialog, the level running or frozen behind the dialog, timed
// dialogs one after another, and the limit of the level's stack.
#include "object_functions/speech_dialog_functions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_profiler.hpp"
#include "level/level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/custom_object.hpp"
#include "objects/player_info.hpp"
#include "objects/type_test_support.hpp"
#include "runtime/controls.hpp"
#include "runtime/joystick.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/pause_game_dialog.hpp"
#include "runtime/speech_dialog.hpp"
#include "dialog_test_support.hpp"
#include "keyboard_test_support.hpp"
#include "runtime_screen_support.hpp"

using namespace input_test_support;

namespace {

// Walks one pixel right every cycle the level runs.
class walker : public test_entity {
public:
    walker() : test_entity(nullptr, 500, 400) {}
    void process(level&) override { set_centi_x(centi_x() + 100); }
};

void press(SDLKey key) {
    push(key_event(SDL_KEYDOWN, key));
}

class SpeechDialogFunctions : public meadow_with_host {
protected:
    void SetUp() override {
        meadow_with_host::SetUp();
        // No joystick is attached here: a still one, so that only the keys answer.
        set_speech_dialog_joystick({[] {}, [] { return false; }, [] { return false; },
                                    [](int) { return false; }});
        stop_skipping_game();
        use_default_keys();
        b_.reset(new hero_speaker(260, 410, false));
        lvl_->add_character(b_);
        draw_scene(*lvl_, last_draw_position(), nullptr, false);
    }
    void TearDown() override {
        set_speech_dialog_joystick(
            {&joystick::update, &joystick::up, &joystick::down, &joystick::button});
        stop_skipping_game();
        b_.reset();
        meadow_with_host::TearDown();
    }
    void add_names(game_logic::map_formula_callable& names) override {
        names.add("b", variant(b_.get())).add("host", variant(host_.get()));
    }

    speech_dialog* top() const {
        return dynamic_cast<speech_dialog*>(lvl_->current_speech_dialog().get());
    }
    bool revealed(const speech_dialog& d) const {
        return d.text().empty() || d.revealed() >= int(d.text()[0].size());
    }
    // The arrow under the speech window points at the speaker's feet.
    testing::AssertionResult arrow_at(const std::vector<std::uint32_t>& frame, const entity& e,
                                      const screen_position& camera) const {
        return section_at(frame, "speech_dialog_arrow", e.feet_x() - camera.x / 100 - 36, 482);
    }

    // The level drawn as the play loop draws it.
    testing::AssertionResult drawn_with_arrow_at(const entity& e, const std::string& label) {
        start_frame();
        draw_scene(*lvl_, last_draw_position());
        return arrow_at(finish_frame(label), e, last_draw_position());
    }

    // Plays every page: a press once its text shows, Return for the first answer; the pages'
    // first lines, "" for none, in order, and the windows they showed in.
    void play_through(std::vector<std::string>* pages, std::vector<const void*>* windows) {
        // The script before goes first: it puts back the hooks it found.
        script_.reset();
        script_.reset(new frame_script([this, pages, windows](int) {
            speech_dialog* d = top();
            if (!d || !revealed(*d)) return;
            const std::string first = d->text().empty() ? "" : d->text()[0];
            if (waiting_ == d && first == shown_) return;
            waiting_ = d;
            shown_ = first;
            pages->push_back(first);
            windows->push_back(d);
            press(d->options().empty() ? SDLK_SPACE : SDLK_RETURN);
        }));
    }

    test_entity_ptr b_;
    std::unique_ptr<frame_script> script_;
    const speech_dialog* waiting_ = nullptr;
    std::string shown_;
};

TEST_F(SpeechDialogFunctions, TwoSpeakersTakeTurnsFromEitherSide) {
    std::vector<std::string> pages;
    bool capture = false;
    screen_position camera;
    frame_script script([&](int) {
        speech_dialog* d = top();
        ASSERT_TRUE(d);
        if (capture) {
            capture = false;
            const std::vector<std::uint32_t>& shown = shown_frames::taken();
            const entity& speaker = pages.size() == 1 ? *a_ : *b_;
            const entity& other = pages.size() == 1 ? *b_ : *a_;
            EXPECT_TRUE(arrow_at(shown, speaker, camera)) << pages.back();
            EXPECT_FALSE(arrow_at(shown, other, camera)) << pages.back();
            press(SDLK_SPACE);
        } else if (revealed(*d) && (pages.empty() || pages.back() != d->text()[0])) {
            // The whole text shows in the frame being drawn, read as it is shown.
            EXPECT_EQ(d->text().size(), 1u);
            pages.push_back(d->text()[0]);
            shown_frames::take_next(width, height, "page-" + std::to_string(pages.size()));
            camera = last_draw_position();
            capture = true;
        }
    });
    run("speech_dialog(a, ['Hello'], b, ['Hi'])");
    EXPECT_EQ(pages, (std::vector<std::string>{"Hello", "Hi"}));
    EXPECT_FALSE(lvl_->current_speech_dialog());
    EXPECT_FALSE(is_speech_dialog_running());
    EXPECT_FALSE(lvl_->in_dialog());
}

// The answers' commands run on the host, which showed the dialog, not on the objects the
// formula named.
TEST_F(SpeechDialogFunctions, AnAnswerRunsItsCommandsOnTheObjectThatShowedIt) {
    const struct {
        std::vector<SDLKey> keys;
        int x;
    } cases[] = {{{SDLK_RETURN}, 100}, {{SDLK_DOWN, SDLK_RETURN}, 555}};
    for (const auto& c : cases) {
        host_->set_value("x", variant(420));
        int frame_answered = -1;
        frame_script script([&](int frame) {
            speech_dialog* d = top();
            ASSERT_TRUE(d);
            if (frame_answered < 0 && revealed(*d)) {
                EXPECT_EQ(d->text(), std::vector<std::string>{"Go?"});
                EXPECT_EQ(d->options(), (std::vector<std::string>{"Yes", "No"}));
                EXPECT_EQ(d->option_selected(), 0);
                frame_answered = frame;
                shown_frames::take_next(width, height, "answers-" + std::to_string(c.x));
            } else if (frame_answered >= 0 && frame == frame_answered + 1) {
                EXPECT_TRUE(section_at(shown_frames::taken(), "speech_dialog_arrow",
                                       b_->feet_x() - last_draw_position().x / 100 - 36, 482));
                for (SDLKey k : c.keys)
                    press(k);
            }
        });
        run("speech_dialog(b, ['Go?', 'Yes', [set(x, 100)], 'No', [set(x, 555)]])");
        EXPECT_EQ(host_->x(), c.x);
        EXPECT_EQ(b_->x(), 260);
        EXPECT_FALSE(lvl_->current_speech_dialog());
    }
}

// Escape fast-forwards: every page ends at once, the marked answer is taken, and the skip ends
// with the dialog unless a skippable stretch goes on.
TEST_F(SpeechDialogFunctions, EscapeSkipsToTheDefaultAnswer) {
    const struct {
        const char* dialog;
        bool in_stretch;
    } cases[] = {{"speech_dialog", false}, {"paused_speech_dialog", true}};
    for (const auto& c : cases) {
        host_->set_value("x", variant(420));
        if (c.in_stretch) run("begin_skip_dialog_sequence()");
        frame_script script([&](int frame) {
            if (frame == 0) press(SDLK_ESCAPE);
        });
        run(std::string(c.dialog) +
            "(a, ['One'], ['Go?', 'Yes', [set(x, 100)], 'default_skip', 'No', [set(x, 555)]], "
            "['Three'])");
        EXPECT_EQ(host_->x(), 555) << c.dialog;
        EXPECT_LE(frame_script::frames(), 6) << c.dialog << ": a frame or two a page";
        EXPECT_EQ(is_skipping_game(), c.in_stretch) << c.dialog;
        if (c.in_stretch) {
            diagnostics::capture printed;
            run("end_skip_dialog_sequence()");
            EXPECT_EQ(printed.take(), "ENDDIALOG\n");
            EXPECT_FALSE(is_skipping_game());
        }
    }
}

// The window's close request ends the dialog with the player's quit; what the dialog changed for
// its time is as it was.
TEST_F(SpeechDialogFunctions, ClosingTheWindowInterruptsTheGame) {
    controls::new_level(0, 1, 0);
    controls::set_delay(0);
    held_keys held{SDLK_UP};
    formula_profiler::custom_object_event_frame handling;
    handling.event_id = 7;
    formula_profiler::event_call_stack.push(handling);
    frame_script script([&](int frame) {
        EXPECT_TRUE(lvl_->in_dialog());
        EXPECT_TRUE(is_speech_dialog_running());
        EXPECT_TRUE(formula_profiler::event_call_stack.empty());
        if (frame == 0) {
            controls::read_local_controls();
            push(quit_event());
        }
    });
    try {
        run("paused_speech_dialog(a, ['Going so soon?'])");
        ADD_FAILURE() << "the dialog ended without the quit";
    } catch (const interrupt_game_exception& e) {
        EXPECT_EQ(e.result, PAUSE_GAME_QUIT);
    }
    EXPECT_EQ(frame_script::frames(), 1);
    EXPECT_FALSE(lvl_->current_speech_dialog());
    EXPECT_FALSE(is_speech_dialog_running());
    EXPECT_FALSE(lvl_->in_dialog());
    ASSERT_EQ(formula_profiler::event_call_stack.size(), 1);
    EXPECT_EQ(formula_profiler::event_call_stack.back().event_id, 7);
    formula_profiler::event_call_stack.pop();
    // Up, held through the dialog, read as released; pressed again after it, up again.
    held.release(SDLK_UP);
    controls::read_local_controls();
    held.press(SDLK_UP);
    controls::read_local_controls();
    bool status[controls::NUM_CONTROLS];
    controls::get_control_status(1, 0, status);
    EXPECT_FALSE(status[controls::CONTROL_UP]) << "the controls are locked in the dialog";
    controls::get_control_status(3, 0, status);
    EXPECT_TRUE(status[controls::CONTROL_UP]) << "and free after it";
}

// The level runs behind a dialog, objects moving and its cycle counting; behind a paused one
// nothing moves.
TEST_F(SpeechDialogFunctions, APausedDialogFreezesTheLevel) {
    const test_entity_ptr w(new walker);
    lvl_->add_character(w);
    for (const char* dialog : {"speech_dialog", "paused_speech_dialog"}) {
        const bool paused = std::string(dialog) == "paused_speech_dialog";
        const int x = w->x(), cycle = lvl_->cycle();
        frame_script script([&](int frame) {
            if (frame == 10) press(SDLK_SPACE);
        });
        run(std::string(dialog) + "(a, ['Wait.'])");
        const int frames = frame_script::frames();
        EXPECT_GE(frames, 11) << dialog;
        EXPECT_EQ(w->x() - x, paused ? 0 : frames) << dialog;
        EXPECT_EQ(lvl_->cycle() - cycle, paused ? 0 : frames) << dialog;
    }
}

// Pages, nested sequences and commands among the elements, and what is no element.
TEST_F(SpeechDialogFunctions, TheElementsOfASequence) {
    const struct {
        const char* formula;
        std::vector<std::string> pages;
        // Of each page: which of the windows shown it was shown in.
        std::vector<int> windows;
    } cases[] = {
        {"speech_dialog('x', 5, null, 2.5, {'k' -> 1}, ['Hi'])", {"Hi"}, {0}},
        {"speech_dialog([])", {""}, {0}},
        {"speech_dialog(['one'], [b, ['two'], ['and']], ['three'])",
         {"one", "two", "and", "three"},
         {0, 1, 1, 0}},
        // A command among the elements runs at once: here one more dialog.
        {"speech_dialog(['one'], speech_dialog(['inner']), ['two'])",
         {"one", "inner", "two"},
         {0, 1, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pages;
        std::vector<const void*> windows;
        waiting_ = nullptr;
        play_through(&pages, &windows);
        run(c.formula);
        EXPECT_EQ(pages, c.pages) << c.formula;
        std::vector<const void*> distinct;
        for (size_t i = 0; i < windows.size() && i < c.windows.size(); ++i) {
            if (size_t(c.windows[i]) == distinct.size()) distinct.push_back(windows[i]);
            EXPECT_EQ(windows[i], distinct[size_t(c.windows[i])]) << c.formula << " page " << i;
        }
        EXPECT_FALSE(lvl_->current_speech_dialog()) << c.formula;
        EXPECT_FALSE(is_speech_dialog_running()) << c.formula;
    }
}

typedef SpeechDialogFunctions SpeechDialogFunctionsDeathTest;

TEST_F(SpeechDialogFunctionsDeathTest, APageOfAnythingButTextsAndAnswersIsATypeError) {
    for (const char* broken : {"speech_dialog([['x']])", "speech_dialog(['a', 5])"})
        EXPECT_DEATH(run(broken), "type error: +expected string but found") << broken;
}

// "begin_dialog" reaches every object when no sequence holds the count: a sequence within
// another fires nothing, but a dialog of a chosen answer does, since the answer gave it back.
TEST_F(SpeechDialogFunctions, BeginDialogIsFiredWhenNoSequenceRuns) {
    const struct {
        const char* formula;
        int fired;
    } cases[] = {
        {"speech_dialog(['one'])", 1},
        {"speech_dialog(['one'], [b, ['two']])", 1},
        {"speech_dialog(speech_dialog(['inner']), ['one'])", 1},
        {"speech_dialog(['Go?', 'Yes', [speech_dialog(['after'])]])", 2},
    };
    for (const auto& c : cases) {
        b_->events.clear();
        std::vector<std::string> pages;
        std::vector<const void*> windows;
        waiting_ = nullptr;
        play_through(&pages, &windows);
        run(c.formula);
        EXPECT_EQ(std::count(b_->events.begin(), b_->events.end(), "begin_dialog"), c.fired)
            << c.formula;
    }
}

TEST_F(SpeechDialogFunctions, TransientDialogsFollowOneAnotherForTheirDurations) {
    run("transient_speech_dialog(b, 50, ['A'], ['B'])");
    std::vector<std::string> shown;
    for (int cycle = 1; cycle <= 101; ++cycle) {
        speech_dialog* d = top();
        shown.push_back(d ? d->text()[0] : "-");
        if (cycle == 10) {
            EXPECT_TRUE(drawn_with_arrow_at(*b_, "b-speaks"));
        }
        lvl_->process();
    }
    const auto count = [&](const std::string& s) {
        return std::count(shown.begin(), shown.end(), s);
    };
    EXPECT_EQ(count("A"), 50);
    EXPECT_EQ(count("B"), 50);
    EXPECT_EQ(shown.back(), "-");
    EXPECT_EQ(shown[50], "B");

    // Without a speaker the host speaks, for 100 cycles.
    run("transient_speech_dialog(['C'])");
    EXPECT_TRUE(drawn_with_arrow_at(*host_, "host-speaks"));
    for (int cycle = 1; cycle <= 100; ++cycle) {
        ASSERT_TRUE(top()) << cycle;
        lvl_->process();
    }
    EXPECT_FALSE(top());
}

// A dialog of no duration never ends by itself: one added every cycle stops at the level's limit,
// reported once until there is room again.
TEST_F(SpeechDialogFunctions, EndlessDialogsStopAtTheLevelsLimit) {
    const variant endless = evaluate("transient_speech_dialog(0, ['Forever'])");
    diagnostics::capture report;
    for (int cycle = 0; cycle < 100; ++cycle) {
        host_->execute_command(endless);
        lvl_->process();
    }
    const std::string full = "ERROR: LEVEL meadow.cfg SHOWS AT MOST 64 SPEECH DIALOGS AT ONCE: "
                             "MORE ARE NOT SHOWN\n";
    EXPECT_EQ(report.take(), full);
    int held = 0;
    while (lvl_->current_speech_dialog()) {
        lvl_->remove_speech_dialog();
        ++held;
    }
    EXPECT_EQ(held, max_speech_dialogs);
    for (int i = 0; i <= max_speech_dialogs; ++i)
        host_->execute_command(endless);
    EXPECT_EQ(report.take(), full) << "reported again once full again";
}

TEST(TransientSpeechDialogDeathTest, AnArgumentOfAnotherKindIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* argument;
        const char* shown;
    } cases[] = {{"2.5", "2.5"}, {"'A'", "'A'"}, {"null", "\\(null\\)"}, {"{'k' -> 1}", "\\{'k' ?-> ?1\\}"}};
    for (const auto& c : cases) {
        const game_logic::formula f(ksn::value(std::string("transient_speech_dialog(x, ['A'])")),
                                    get_custom_object_functions_symbol_table());
        const boost::intrusive_ptr<game_logic::map_formula_callable> names(
            new game_logic::map_formula_callable);
        names->add("x", game_logic::formula(ksn::value(std::string(c.argument))).execute());
        EXPECT_DEATH(f.execute(*names),
                     std::string("UNRECOGNIZED ARGUMENT to transient_speech_dialog: ") + c.shown);
    }
}

}  // namespace
