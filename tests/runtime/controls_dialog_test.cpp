// The key-binding dialog: where it stands, its buttons, and the keys it binds when the player
// leaves it by "Back", by Escape or by Return, driven through the modal loop by pushed events.
#include "runtime/controls_dialog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "gui/button.hpp"
#include "gui/key_button.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "runtime/controls.hpp"
#include "runtime/keyboard_test_support.hpp"
#include "runtime_screen_support.hpp"

using namespace input_test_support;

namespace {

// The dialog's widgets in the order it adds them.
enum {
    // The values index the dialog's list of children, so they must follow the order in which it
    // adds them; WIDGETS, 12, is their number. They do not index the controls, whose order is
    // another.
    DIRECTIONS, UP, LEFT, DOWN, RIGHT, JUMP_LABEL, JUMP, TONGUE_LABEL, TONGUE, ATTACK_LABEL,
    ATTACK, BACK, WIDGETS
};

// show_controls_dialog returns only when its loop is left, so a case pushes all its input first,
// the event that closes the dialog last, and then opens it.
class ControlsDialog : public runtime_screen {
protected:
    void SetUp() override {
        runtime_screen::SetUp();
        // Bindings belong to the process: set here and again in TearDown, they let a case count on
        // jump being bound to a.
        use_default_keys();
        // Dialogs ask whether the current level is in the editor.
        meadow_.reset(new level("meadow.cfg", level::from_file()));
        make_current(*meadow_);
    }
    void TearDown() override {
        use_default_keys();
        runtime_screen::TearDown();
    }

    level_ptr meadow_;

    // Entry n is the key of control n. Comparing the whole list also shows a key that changed
    // along with the one meant.
    static std::vector<int> keys() {
        std::vector<int> k;
        for (int i = 0; i < controls::NUM_CONTROLS; ++i)
            k.push_back(controls::get_keycode(i));
        return k;
    }
    // A click at the middle of a widget of a dialog at (200, 60).
    static void push_click(const gui::widget& w) {
        // A widget's place counts from the dialog's corner, so the corner is added: a key button
        // of 70 by 60 is clicked 35 right of and 30 below its own corner.
        const int x = 200 + w.x() + w.width() / 2, y = 60 + w.y() + w.height() / 2;
        // The device is put at the same point as the events. With several clicks pushed ahead it
        // stays at the last, while each event keeps its own place.
        devices().x = x;
        devices().y = y;
        push(motion_event(x, y));
        push(button_event(SDL_MOUSEBUTTONDOWN, x, y));
        push(button_event(SDL_MOUSEBUTTONUP, x, y));
    }
    // The layout of a dialog made now; each opening lays out the same.
    static std::vector<gui::widget_ptr> layout() {
        // The copied list keeps the widgets alive after the temporary dialog has gone. They serve
        // for their places; the dialog shown later has widgets of its own.
        const std::vector<gui::widget_ptr> children = make_controls_dialog()->children();
        EXPECT_EQ(children.size(), size_t(WIDGETS));
        return children;
    }
};

TEST_F(ControlsDialog, StandsInTheMiddleWithItsKeysInACross) {
    // From 481 up the margins are 60 above and below: 600 - 120 = 480 and 481 - 120 = 361. At 480
    // they shrink to 10, which leaves 460.
    const struct {
        int vh;
        rect area;
    } cases[] = {{600, rect(200, 60, 400, 480)}, {481, rect(200, 60, 400, 361)},
                 {480, rect(200, 10, 400, 460)}};
    for (const auto& c : cases) {
        preferences::set_virtual_screen_height(c.vh);
        const gui::dialog_ptr d = make_controls_dialog();
        EXPECT_EQ(rect(d->x(), d->y(), d->width(), d->height()), c.area) << c.vh;
    }
    // Put back before the layout is made, since the checks below count on a dialog 480 high.
    preferences::set_virtual_screen_height(height);

    const std::vector<gui::widget_ptr> w = layout();
    ASSERT_EQ(w.size(), size_t(WIDGETS));
    for (int i : {UP, LEFT, DOWN, RIGHT, JUMP, TONGUE, ATTACK}) {
        const auto key = std::dynamic_pointer_cast<gui::key_button>(w[size_t(i)]);
        ASSERT_TRUE(key) << i;
        EXPECT_EQ(key->width(), 70);
        EXPECT_EQ(key->height(), 60);
        EXPECT_GT(key->label()->width(), 0) << "the key's name has glyphs: " << i;
    }
    EXPECT_EQ(std::dynamic_pointer_cast<gui::key_button>(w[JUMP])->get_key(), SDLK_a);
    // Up over down, left and right beside it 10 apart, the cross centred in the dialog.
    EXPECT_EQ(w[UP]->x(), w[DOWN]->x());
    // With keys 70 by 60 and gaps of 10, rows are 70 apart and columns 80.
    EXPECT_EQ(w[DOWN]->y(), w[UP]->y() + 70);
    EXPECT_EQ(w[LEFT]->x() + 80, w[DOWN]->x());
    EXPECT_EQ(w[RIGHT]->x(), w[DOWN]->x() + 80);
    EXPECT_EQ(w[LEFT]->y(), w[DOWN]->y());
    // Half a key's width, 35, brings the middle of the key to 200, half the dialog's width.
    EXPECT_EQ(w[DOWN]->x() + 35, 200);
    EXPECT_EQ(w[DIRECTIONS]->x(), w[LEFT]->x());
    EXPECT_EQ(w[UP]->y(), w[DIRECTIONS]->y() + w[DIRECTIONS]->height() + 10);
    // The actions in a row under their captions, "Back" centred below.
    EXPECT_EQ(w[JUMP_LABEL]->x(), w[LEFT]->x());
    EXPECT_EQ(w[TONGUE_LABEL]->x(), w[DOWN]->x());
    EXPECT_EQ(w[ATTACK_LABEL]->x(), w[RIGHT]->x());
    EXPECT_EQ(w[JUMP_LABEL]->y(), w[DOWN]->y() + 60 + 30);
    for (int i : {JUMP, TONGUE, ATTACK})
        EXPECT_EQ(w[size_t(i)]->y(), w[JUMP_LABEL]->y() + w[JUMP_LABEL]->height() + 10);
    EXPECT_EQ(w[BACK]->width(), 230);
    EXPECT_EQ(w[BACK]->height(), 60);
    EXPECT_EQ(w[BACK]->x() + 115, 200);
    EXPECT_EQ(w[BACK]->y(), w[JUMP]->y() + 60 + 20);
    for (const gui::widget_ptr& c : w) {
        EXPECT_GE(c->x(), 0);
        EXPECT_GE(c->y(), 0);
        EXPECT_LE(c->x() + c->width(), 400);
        EXPECT_LE(c->y() + c->height(), 480);
    }

    // Over the meadow, darkened inside its frame.
    const std::vector<std::uint32_t> plain = draw(*meadow_, 0, 60, "meadow");
    // The same view as plain, or the pixels outside the dialog could not be compared one to one.
    const scene_behind_dialogs behind(*meadow_, 0, 60);
    start_frame();
    make_controls_dialog()->draw();
    const std::vector<std::uint32_t> frame = finish_frame("dialog");
    // One pixel beyond each edge: the dialog covers 200 to 599 across and 60 to 539 down.
    for (const point& outside : {point(199, 300), point(600, 300), point(400, 59), point(400, 540)})
        EXPECT_EQ(at(frame, outside.x, outside.y), at(plain, outside.x, outside.y));
    EXPECT_NE(at(frame, 400, 100), at(plain, 400, 100));
}

TEST_F(ControlsDialog, BackBindsTheChosenKeyAndThePlayerJumpsWithIt) {
    const std::vector<gui::widget_ptr> w = layout();
    push_click(*w[JUMP]);
    // After the click the button waits for a key and takes this one; the control itself is bound
    // by the click on "Back".
    push(key_event(SDL_KEYDOWN, SDLK_k));
    push(key_event(SDL_KEYUP, SDLK_k));
    push_click(*w[BACK]);
    // Read before the dialog opens, so that the list holds the old keys but for jump.
    std::vector<int> want = keys();
    want[controls::CONTROL_JUMP] = SDLK_k;
    show_controls_dialog();
    EXPECT_EQ(keys(), want) << "the jump key changed, the others kept, attack too";

    // The controls read the new key as jump, the old one as nothing.
    controls::new_level(0, 1, 0);
    controls::set_delay(0);
    bool out[controls::NUM_CONTROLS];
    {
        // The key counts as held while this object lives, so each block records one cycle with one
        // key down: k in cycle 1, a in cycle 2.
        held_keys held{SDLK_k};
        controls::read_local_controls();
    }
    {
        held_keys held{SDLK_a};
        controls::read_local_controls();
    }
    controls::get_control_status(1, 0, out);
    EXPECT_TRUE(out[controls::CONTROL_JUMP]);
    controls::get_control_status(2, 0, out);
    EXPECT_FALSE(out[controls::CONTROL_JUMP]);

    // Stored with the preferences at exit.
    preferences::save_preferences();
    const ksn::node_ptr saved =
        ksn::parse_ksn(sys::read_file(std::string(preferences::user_data_path()) + "preferences.cfg"));
    EXPECT_EQ(saved->attr("key_jump").str(), std::to_string(SDLK_k));
    // Keys are stored as decimal codes, the unchanged ones too: 100 is the code of d, the default
    // for attack.
    EXPECT_EQ(saved->attr("key_attack").str(), "100");
}

TEST_F(ControlsDialog, EscapeAndReturnKeepTheOldKeys) {
    const std::vector<gui::widget_ptr> w = layout();
    const std::vector<int> before = keys();
    const struct {
        const char* name;
        SDLKey leave;
        bool grabbing;
    } cases[] = {
        {"Escape after choosing", SDLK_ESCAPE, false},
        {"Return after choosing", SDLK_RETURN, false},
        {"Escape while the button waits for a key", SDLK_ESCAPE, true},
    };
    for (const auto& c : cases) {
        push_click(*w[JUMP]);
        // In the grabbing case the leaving key follows the click at once, and Escape must close
        // the dialog and not become the jump key.
        if (!c.grabbing) {
            push(key_event(SDL_KEYDOWN, SDLK_q));
            push_click(*w[UP]);
            push(key_event(SDL_KEYDOWN, SDLK_w));
        }
        push(key_event(SDL_KEYDOWN, c.leave));
        show_controls_dialog();
        EXPECT_EQ(keys(), before) << c.name;
        // Had an earlier event closed the dialog, the bindings would still be the old ones; the
        // key press left in the queue gives it away.
        for (const SDL_Event& left : take_queue())
            EXPECT_NE(left.type, SDL_KEYDOWN) << c.name << ": the dialog closed early";
    }
}

TEST_F(ControlsDialog, BackReadsTheButtonsOfTheLastOpening) {
    const std::vector<gui::widget_ptr> w = layout();
    // The dialog made by layout() still shows a for jump. "Back" binds what the buttons show, so
    // an opening that used those old buttons would undo z.
    controls::set_keycode(controls::CONTROL_JUMP, SDLK_z);
    push_click(*w[BACK]);
    show_controls_dialog();
    EXPECT_EQ(controls::get_keycode(controls::CONTROL_JUMP), SDLK_z)
        << "the first opening's buttons held the old key";
}

}  // namespace
