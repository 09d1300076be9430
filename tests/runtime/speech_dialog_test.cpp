// The talk window: its lines, presses, answers, time limit and joystick, and how it stands over
// the meadow with the hero speaking, frames read back and saved.
#include "runtime/speech_dialog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/preferences.hpp"
#include "graphics/graphical_font.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "objects/test_entity.hpp"
#include "runtime/controls.hpp"
#include "runtime/joystick.hpp"
#include "runtime/level_runner.hpp"
#include "runtime_screen_support.hpp"

using namespace input_test_support;

namespace {

// The hero standing, his feet at the bottom middle of his picture.
class speaker : public test_entity {
public:
    speaker(int x, int y, bool face_right) : test_entity(hero(), x, y, face_right) {}
    void draw() const override { current_frame().draw(x(), y(), face_right()); }

private:
    static std::shared_ptr<const frame> hero() {
        return make_frame(
            "id=stand\nimage=characters/velmorin.png\nrect=3,3,42,38\nfeet_x=20\nfeet_y=36");
    }
};

// The joystick as a case scripts it: no joystick can be attached where the tests run.
struct scripted_stick {
    bool up = false, down = false;
    std::vector<int> buttons;
    int updates = 0;
};
scripted_stick& stick() {
    static scripted_stick s;
    return s;
}
void use_scripted_stick() {
    stick() = scripted_stick();
    set_speech_dialog_joystick({[] { ++stick().updates; }, [] { return stick().up; },
                                [] { return stick().down; },
                                [](int n) {
                                    const std::vector<int>& b = stick().buttons;
                                    return std::find(b.begin(), b.end(), n) != b.end();
                                }});
}

SDL_Event press(SDLKey key) {
    return key_event(SDL_KEYDOWN, key);
}
SDL_Event click() {
    return button_event(SDL_MOUSEBUTTONDOWN, 400, 300);
}

bool text_pixel(std::uint32_t p) {
    const int r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
    return r >= 200 && g >= 100 && g <= 200 && b <= 40;
}

class SpeechDialog : public runtime_screen {
protected:
    void SetUp() override {
        runtime_screen::SetUp();
        use_scripted_stick();
        stop_skipping_game();
        use_default_keys();
        font_ = graphical_font::get("default");
        ASSERT_TRUE(font_);
    }
    void TearDown() override {
        set_speech_dialog_joystick(
            {&joystick::update, &joystick::up, &joystick::down, &joystick::button});
        stop_skipping_game();
        runtime_screen::TearDown();
    }

    static void run(speech_dialog& d, int cycles) {
        for (int i = 0; i < cycles; ++i)
            d.process();
    }

    // The meadow with the camera's top-left at (x, y), the speakers standing in it and the
    // dialog over it, as the scene draws them.
    std::vector<std::uint32_t> draw_over_meadow(const speech_dialog& d,
                                                const std::vector<const_entity_ptr>& speakers,
                                                int x, int y, const std::string& label) {
        start_frame();
        screen_position& pos = last_draw_position();
        pos = screen_position();
        pos.init = true;
        pos.x = x * 100;
        pos.y = y * 100;
        draw_scene(*meadow(), pos);
        glPushMatrix();
        glTranslatef(GLfloat(-x), GLfloat(-y), 0);
        for (const const_entity_ptr& s : speakers)
            s->draw();
        glPopMatrix();
        d.draw();
        return finish_frame(label);
    }

    const level_ptr& meadow() {
        if (!meadow_) meadow_.reset(new level("meadow.cfg", level::from_file()));
        return meadow_;
    }

    // Where the dialog writes the first of its lines over a pane placed at y.
    rect first_line(const std::vector<std::string>& lines, int pane_y) const {
        const rect text(2, pane_y - 30, width - 4, 112);
        const int block = font_->dimensions(lines[0]).h() + font_->dimensions(lines[1]).h();
        const rect d = font_->dimensions(lines[0]);
        return rect(text.x() + text.w() / 2 - d.w() / 2, text.y() + (text.h() - block) / 2 - 2,
                    d.w(), d.h());
    }

    const_graphical_font_ptr font_;
    level_ptr meadow_;
};

TEST_F(SpeechDialog, TextIsSplitIntoLinesAtLineFeeds) {
    const struct {
        std::vector<std::string> given, lines;
    } cases[] = {
        {{"a\n\nb"}, {"a", "b"}},
        {{"Hello", "there\nfriend"}, {"Hello", "there", "friend"}},
        {{"\n", ""}, {}},
        {{"end\n"}, {"end"}},
    };
    for (const auto& c : cases) {
        speech_dialog d;
        d.set_text(c.given);
        EXPECT_EQ(d.text(), c.lines) << c.given.front();
        EXPECT_EQ(d.revealed(), 0);
    }
}

TEST_F(SpeechDialog, PressesCompleteTheLinesScrollAndFinish) {
    // Two lines: the first press shows both whole, the next finishes.
    speech_dialog two;
    two.set_text({"Hello", "there"});
    run(two, 2);
    EXPECT_EQ(two.revealed(), 2);
    EXPECT_FALSE(two.key_press(key_event(SDL_KEYUP, SDLK_a))) << "releases count for nothing";
    EXPECT_FALSE(two.key_press(motion_event(5, 5)));
    EXPECT_EQ(two.revealed(), 2);
    EXPECT_FALSE(two.key_press(press(SDLK_x)));
    EXPECT_EQ(two.revealed(), 10);
    EXPECT_TRUE(two.key_press(click())) << "a mouse press finishes as a key does";

    // Three lines: a press drops the first, the former second shows whole and the third reveals.
    speech_dialog three;
    three.set_text({"aa", "bb", "cc"});
    run(three, 4);
    EXPECT_EQ(three.revealed(), 4);
    EXPECT_FALSE(three.key_press(press(SDLK_x)));
    EXPECT_EQ(three.text(), (std::vector<std::string>{"bb", "cc"}));
    EXPECT_EQ(three.revealed(), 2);
    run(three, 1);
    EXPECT_EQ(three.revealed(), 3);
    run(three, 5);
    EXPECT_EQ(three.revealed(), 4) << "nothing beyond the two lines";
    EXPECT_TRUE(three.key_press(press(SDLK_x)));

    // No text at all: the first press finishes.
    speech_dialog none;
    EXPECT_TRUE(none.key_press(press(SDLK_x)));
}

TEST_F(SpeechDialog, AnswersAreChosenWithTheBoundKeysOnly) {
    speech_dialog d;
    d.set_text({"Shall we?"});
    d.set_options({"Yes", "No", "Later"});
    EXPECT_FALSE(d.key_press(press(SDLK_RETURN))) << "a press while revealing completes the text";
    EXPECT_EQ(d.revealed(), 9);
    EXPECT_EQ(d.option_selected(), 0);

    EXPECT_FALSE(d.key_press(press(SDLK_UP)));
    EXPECT_EQ(d.option_selected(), 2) << "up from the first wraps to the last";
    EXPECT_FALSE(d.key_press(press(SDLK_DOWN)));
    EXPECT_EQ(d.option_selected(), 0) << "down from the last wraps to the first";
    EXPECT_FALSE(d.key_press(press(SDLK_DOWN)));
    EXPECT_EQ(d.option_selected(), 1);
    EXPECT_FALSE(d.key_press(click())) << "mouse presses never choose";
    EXPECT_FALSE(d.key_press(button_event(SDL_MOUSEBUTTONUP, 5, 5)));
    EXPECT_FALSE(d.key_press(press(SDLK_x)));
    EXPECT_EQ(d.option_selected(), 1);

    for (SDLKey chooses : {SDLK_SPACE, SDLK_RETURN, SDLK_a /* jump */, SDLK_s /* tongue */})
        EXPECT_TRUE(d.key_press(press(chooses))) << chooses;
    EXPECT_FALSE(d.key_press(press(SDLK_d))) << "attack does not choose";

    // Rebound keys move the cursor; the arrows then do not.
    controls::set_keycode(controls::CONTROL_UP, SDLK_w);
    controls::set_keycode(controls::CONTROL_JUMP, SDLK_k);
    EXPECT_FALSE(d.key_press(press(SDLK_UP)));
    EXPECT_EQ(d.option_selected(), 1);
    EXPECT_FALSE(d.key_press(press(SDLK_w)));
    EXPECT_EQ(d.option_selected(), 0);
    EXPECT_FALSE(d.key_press(press(SDLK_a)));
    EXPECT_TRUE(d.key_press(press(SDLK_k)));
}

// With more than two lines the answers wait until the last two show, so no line goes unread.
TEST_F(SpeechDialog, AnswersWaitForTheLastTwoLines) {
    speech_dialog d;
    d.set_text({"One", "Two", "Three"});
    d.set_options({"Yes", "No"});
    EXPECT_FALSE(d.key_press(press(SDLK_RETURN)));
    EXPECT_EQ(d.revealed(), 6);
    EXPECT_FALSE(d.key_press(press(SDLK_DOWN)));
    EXPECT_EQ(d.text(), (std::vector<std::string>{"Two", "Three"})) << "the press scrolls";
    EXPECT_EQ(d.option_selected(), 0);
    EXPECT_FALSE(d.key_press(press(SDLK_RETURN)));
    EXPECT_EQ(d.revealed(), 8);
    EXPECT_FALSE(d.key_press(press(SDLK_DOWN)));
    EXPECT_EQ(d.option_selected(), 1);
    EXPECT_TRUE(d.key_press(press(SDLK_RETURN)));
}

// Each case runs the dialog cycle by cycle with the joystick as given for each cycle (the last
// state holding on), and names the cycle on which it finishes and the answer selected then.
TEST_F(SpeechDialog, TimeLimitAndJoystick) {
    struct state {
        bool up, down;
        std::vector<int> buttons;
    };
    const state rest{false, false, {}}, b0{false, false, {0}}, b1{false, false, {1}},
        b10{false, false, {10}}, up{true, false, {}}, down{false, true, {}};
    const struct {
        const char* name;
        int expiration;
        std::vector<state> cycles;
        int finishes;  // 0: not within 120 cycles
        int selected;
    } cases[] = {
        {"a limit of 100 finishes on the 100th cycle", 100, {rest}, 100, 0},
        {"with a limit the joystick is not read", 100, {rest, b0, rest, b10, up}, 100, 0},
        {"button 0 pressed", -1, {rest, rest, b0}, 3, 0},
        {"button 10 pressed", 0, {rest, b10}, 2, 0},
        {"a button held from the start never finishes", -1, {b0}, 0, 0},
        {"button 1 held blocks button 0 in the next cycle", -1, {rest, b1, b0}, 0, 0},
        {"button 1 released, then button 0", -1, {rest, b1, rest, b0}, 4, 0},
        {"button 1 never finishes", -1, {rest, b1, rest, b1}, 0, 0},
        {"up moves once per push", -1, {rest, up, up, up, rest, up}, 0, 1},
        {"down moves once per push", -1, {rest, down, rest, down, down}, 0, 2},
        {"held from the start moves nothing", -1, {up}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        speech_dialog d;
        d.set_text({"Which way?"});
        d.set_options({"Left", "Right", "Back"});
        d.set_expiration(c.expiration);
        stick() = scripted_stick();
        int finished = 0;
        for (int cycle = 1; cycle <= 120 && finished == 0; ++cycle) {
            const state& s = c.cycles[std::min(size_t(cycle), c.cycles.size()) - 1];
            stick().up = s.up;
            stick().down = s.down;
            stick().buttons = s.buttons;
            if (d.process()) finished = cycle;
        }
        EXPECT_EQ(finished, c.finishes);
        EXPECT_EQ(d.option_selected(), c.selected);
        EXPECT_EQ(stick().updates > 0, c.expiration < 1) << "the joystick is polled";
    }
}

TEST_F(SpeechDialog, ASkippedSequenceFinishesAtOnceChangingNothing) {
    speech_dialog d;
    d.set_text({"Skip me"});
    run(d, 2);
    start_skipping_game();
    start_skipping_game();
    EXPECT_TRUE(d.process());
    EXPECT_EQ(d.cycle(), 2);
    EXPECT_EQ(d.revealed(), 2);
    EXPECT_EQ(stick().updates, 2);
    stop_skipping_game();
    EXPECT_FALSE(d.process());
    EXPECT_EQ(d.cycle(), 3);
}

TEST_F(SpeechDialog, AnswerBoxIsAsWideAsTheWidestAnswer) {
    // At scale 2 the default font's capital A takes 14 pixels, the last one 16.
    const std::string a9(9, 'A'), a10(10, 'A');
    ASSERT_EQ(font_->dimensions(a9).w(), 128);
    ASSERT_EQ(font_->dimensions(a10).w(), 142);
    const struct {
        std::vector<std::string> options;
        int width;
    } cases[] = {
        {{}, 150}, {{"No"}, 150}, {{a9}, 150}, {{a10}, 162}, {{a9, a10, "A"}, 162},
    };
    for (const auto& c : cases) {
        speech_dialog d;
        d.set_options(c.options);
        EXPECT_EQ(d.option_width(), c.width) << c.options.size();
    }
}

TEST_F(SpeechDialog, ThePointerSelectsTheAnswerUnderIt) {
    speech_dialog d;
    d.set_options({"Yes", "No"});
    d.set_option_selected(1);
    // Two answers of a box 150 wide on 800 x 600: (495, 365) to (685, 505).
    const struct {
        int x, y;
        bool hit;
        int selected;
    } cases[] = {
        {495, 365, true, 0}, {684, 414, true, 0}, {600, 415, true, 1}, {600, 464, true, 1},
        // The bottom margin, under the last answer, chooses none.
        {600, 465, false, -1}, {600, 504, false, -1},
        {494, 400, false, -1}, {685, 400, false, -1}, {600, 364, false, -1}, {600, 505, false, -1},
    };
    for (const auto& c : cases) {
        d.set_option_selected(5);
        EXPECT_EQ(d.option_at(c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(d.option_selected(), c.selected) << c.x << "," << c.y;
    }
}

TEST_F(SpeechDialog, IsPlacedAgainAfterEachNewSpeaker) {
    screen_position& pos = last_draw_position();
    pos = screen_position();
    pos.x = 1000 * 100;
    pos.y = 200 * 100;
    // Feet 72 pixels below y: the window goes to the top when they stand less than 110 pixels
    // below the top of the screen.
    const const_entity_ptr low(new speaker(1100, 400 - 72, true)),
        high(new speaker(1100, 309 - 72, true)), edge(new speaker(1100, 310 - 72, false));
    speech_dialog d;
    d.draw();
    EXPECT_EQ(d.pane_area(), rect(32, 530, 736, 52)) << "at the bottom without a speaker";
    d.set_speaker(low, false);
    EXPECT_EQ(d.pane_area(), rect(0, 0, 0, 0));
    d.draw();
    EXPECT_EQ(d.pane_area().y(), 530);
    d.set_speaker(high, true);
    d.draw();
    EXPECT_EQ(d.pane_area().y(), 530) << "the side flag still names the right speaker";
    d.set_side(true);
    d.draw();
    EXPECT_EQ(d.pane_area().y(), 530) << "placed until the next speaker";
    d.set_speaker(high, true);
    d.draw();
    EXPECT_EQ(d.pane_area().y(), 82) << "109 pixels below the top";
    d.set_speaker_and_flip_side(edge);
    d.draw();
    EXPECT_EQ(d.pane_area().y(), 530) << "110 pixels below the top";
    // Zoomed in twice about the screen's middle the same feet stand higher up.
    pos.zoom = 2;
    d.set_speaker(edge, false);
    d.draw();
    EXPECT_EQ(d.pane_area().y(), 82);
}

TEST_F(SpeechDialog, RevealsOneCharacterACycleOverTheMeadow) {
    const const_entity_ptr hero(new speaker(60, 410, true)), other(new speaker(260, 410, false));
    speech_dialog d;
    d.set_speaker(hero, false);
    d.set_speaker_and_flip_side(other);
    d.set_speaker_and_flip_side(hero);
    const std::vector<std::string> lines = {"Welcome to the meadow!", "Mind the ants."};
    d.set_text(lines);
    const rect line = first_line(lines, 530);
    // Inside the frame; its gold bead would pass for letters.
    const rect pane(32, 530, 736, 52);

    // Each cycle one more letter of the first line, and no more.
    int shown = 0;
    for (int cycle = 1; cycle <= 8; ++cycle) {
        d.process();
        const std::vector<std::uint32_t> frame =
            draw_over_meadow(d, {hero, other}, 0, 60, "cycle-" + std::to_string(cycle));
        const rect prefix = font_->dimensions(lines[0].substr(0, size_t(cycle)));
        int count = 0, beyond = 0;
        for (int y = pane.y(); y < pane.y2(); ++y) {
            for (int x = pane.x(); x < pane.x2() - 1; ++x) {
                if (!text_pixel(at(frame, x, y))) continue;
                ++count;
                if (x < line.x() || x >= line.x() + prefix.w() || y < line.y() ||
                    y >= line.y2())
                    ++beyond;
            }
        }
        EXPECT_EQ(beyond, 0) << "cycle " << cycle;
        if (lines[0][size_t(cycle - 1)] != ' ') {
            EXPECT_GT(count, shown) << "cycle " << cycle;
        }
        shown = count;
    }
    run(d, 40);
    const std::vector<std::uint32_t> whole = draw_over_meadow(d, {hero, other}, 0, 60, "whole");
    // The hero speaks: the arrow stands over the pane at his feet, 40 pixels right of his x.
    EXPECT_TRUE(section_at(whole, "speech_dialog_arrow", 60 + 40 - 36, 530 - 16 - 32));
    EXPECT_TRUE(section_at(whole, "speech_dialog_top_corner", 0, 498));
    EXPECT_TRUE(section_at(whole, "speech_dialog_side_edge", 0, 530));
    int second_line = 0;
    for (int y = line.y2(); y < pane.y2(); ++y) {
        for (int x = pane.x(); x < pane.x2() - 1; ++x)
            second_line += text_pixel(at(whole, x, y));
    }
    EXPECT_GT(second_line, 100) << "the second line shows";

    // The friend answers: the arrow moves to his feet.
    d.set_speaker_and_flip_side(other);
    const std::vector<std::uint32_t> answer = draw_over_meadow(d, {hero, other}, 0, 60, "friend");
    EXPECT_TRUE(section_at(answer, "speech_dialog_arrow", 260 + 40 - 36, 482));
    EXPECT_FALSE(section_at(answer, "speech_dialog_arrow", 64, 482));
}

TEST_F(SpeechDialog, TheLevelDrawsTheDialogItHolds) {
    const speech_dialog_ptr d = std::make_shared<speech_dialog>();
    d->set_text({"A transient word."});
    d->set_expiration(3);
    run(*d, 40);
    const std::vector<std::uint32_t> own = draw_over_meadow(*d, {}, 0, 60, "own");
    meadow()->add_speech_dialog(d);
    start_frame();
    screen_position pos;
    pos.init = true;
    pos.y = 60 * 100;
    draw_scene(*meadow(), pos);
    EXPECT_EQ(finish_frame("held"), own);
}

TEST_F(SpeechDialog, BlinksItsDownArrowWhileMoreLinesFollow) {
    const const_entity_ptr hero(new speaker(60, 410, true));
    speech_dialog d;
    d.set_speaker(hero, false);
    d.set_text({"There is more to say.", "Much more.", "And here it is."});
    // The arrow's corner: the text area's bottom right, less 10 and its size.
    const int ax = 798 - 10 - 16, ay = 612 - 10 - 12;
    run(d, 31);  // every letter of the two lines shown by cycle 31; bit 16 set from 16 to 31
    EXPECT_TRUE(section_at(draw_over_meadow(d, {hero}, 0, 60, "arrow-on"),
                           "speech_text_down_arrow", ax, ay));
    run(d, 1);
    EXPECT_FALSE(section_at(draw_over_meadow(d, {hero}, 0, 60, "arrow-off"),
                            "speech_text_down_arrow", ax, ay));
    run(d, 16);
    EXPECT_TRUE(section_at(draw_over_meadow(d, {hero}, 0, 60, "arrow-again"),
                           "speech_text_down_arrow", ax, ay));
    // While the second line still reveals there is no arrow.
    speech_dialog early;
    early.set_text({"There is more to say.", "Much more.", "And here it is."});
    run(early, 20);
    EXPECT_FALSE(section_at(draw_over_meadow(early, {}, 0, 60, "early"),
                            "speech_text_down_arrow", ax, ay));
    // Two lines: nothing follows.
    d.key_press(press(SDLK_x));
    run(d, 64);
    EXPECT_FALSE(section_at(draw_over_meadow(d, {hero}, 0, 60, "last-two"),
                            "speech_text_down_arrow", ax, ay));
}

TEST_F(SpeechDialog, ShowsTheAnswersInTheirBoxWithTheCursor) {
    const const_entity_ptr hero(new speaker(60, 410, true));
    speech_dialog d;
    d.set_speaker(hero, false);
    d.set_text({"Will you help me find my key?"});
    const std::vector<std::string> answers = {"Of course!", "Not today."};
    d.set_options(answers);
    run(d, 5);
    const std::vector<std::uint32_t> revealing = draw_over_meadow(d, {hero}, 0, 60, "revealing");
    d.key_press(press(SDLK_DOWN));  // shows the whole text
    d.key_press(press(SDLK_DOWN));
    const std::vector<std::uint32_t> frame = draw_over_meadow(d, {hero}, 0, 60, "answers");

    // The box as the skin draws it there, over the same meadow; none while the text reveals.
    const int ow = d.option_width(), n = 2;
    const rect box(width - ow - 175, height - n * 50 - 155, ow + 40, n * 50 + 40);
    speech_dialog empty;
    const std::vector<std::uint32_t> plain = draw_over_meadow(empty, {hero}, 0, 60, "plain");
    framed_gui_element::get("regular_window")->blit(box.x(), box.y(), box.w(), box.h(), true);
    const std::vector<std::uint32_t> reference = finish_frame("reference");
    int frame_differs = 0, revealing_differs = 0;
    for (int y = box.y(); y < box.y2(); ++y) {
        for (int x = box.x(); x < box.x2(); ++x) {
            revealing_differs += at(revealing, x, y) != at(plain, x, y);
            // The frame's band, which no answer reaches.
            if (y < box.y() + 12 || y >= box.y2() - 12 || x < box.x() + 12 || x >= box.x2() - 12)
                frame_differs += at(frame, x, y) != at(reference, x, y);
        }
    }
    EXPECT_EQ(revealing_differs, 0);
    EXPECT_EQ(frame_differs, 0);
    for (int j = 0; j < n; ++j) {
        const rect size = font_->dimensions(answers[size_t(j)]);
        const int tx = width - ow - 145, ty = height - n * 50 - 119 + 50 * j - size.h() / 4;
        int gold = 0;
        for (int y = ty; y < ty + size.h(); ++y) {
            for (int x = tx; x < tx + size.w(); ++x)
                gold += text_pixel(at(frame, x, y));
        }
        EXPECT_GT(gold, 50) << answers[size_t(j)];
        EXPECT_EQ(section_at(frame, "cursor", tx + size.w(), ty), j == 1)
            << "the cursor beside the chosen answer only, " << j;
    }
}

TEST_F(SpeechDialog, StandsAtTheTopForASpeakerNearTheTop) {
    // On the floating island, 88 pixels below the top of the view.
    const const_entity_ptr hero(new speaker(1160, 156, true));
    speech_dialog d;
    d.set_speaker(hero, false);
    d.set_text({"What a view from up here!", "I can see the cave."});
    d.set_options({"Come down!"});
    run(d, 60);
    const std::vector<std::uint32_t> frame = draw_over_meadow(d, {hero}, 800, 140, "top");
    EXPECT_EQ(d.pane_area(), rect(32, 82, 736, 52));
    EXPECT_TRUE(section_at(frame, "speech_dialog_top_corner", 0, 50));
    EXPECT_TRUE(section_at(frame, "speech_dialog_bottom_corner", 0, 134));
    // His feet at x 1200, 400 on the screen.
    EXPECT_TRUE(section_at(frame, "speech_dialog_arrow", 400 - 36, 82 - 16 - 32));
    int text = 0;
    for (int y = 82; y < 134; ++y) {
        for (int x = 32; x < 767; ++x)
            text += text_pixel(at(frame, x, y));
    }
    EXPECT_GT(text, 400) << "both lines in the pane at the top";
}

}  // namespace
