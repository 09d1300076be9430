/*
 * Drives a key button through clicks and key presses and checks its key, label, frame and claims.
 * A press and release on the button start a grab, shown by the label "..."; the next key press
 * becomes the button's key, and a click elsewhere calls the grab off. Most cases hand events
 * directly to the button, while the last one runs them through a modal dialog and compares the
 * pixels with a picture built from the parts.
 */
#include "gui/key_button.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/dialog.hpp"
#include "gui_test_support.hpp"

using namespace input_test_support;

namespace {

class KeyButton : public gui_test {
protected:
    // Frames are compared as pointers, so this relies on the skin giving out the same element for
    // the same name each time.
    static const_framed_gui_element_ptr frame(const char* id) {
        return framed_gui_element::get(id);
    }
    // Pressed and released at the point; whether the release was claimed.
    static bool click(gui::key_button& b, int x, int y) {
        // The answer to the press is dropped: a grab starts at the release, and that claim is what
        // the cases check.
        b.process_event(button_event(SDL_MOUSEBUTTONDOWN, x, y), false);
        return b.process_event(button_event(SDL_MOUSEBUTTONUP, x, y), false);
    }
    static bool key(gui::key_button& b, SDLKey sym) {
        return b.process_event(key_event(SDL_KEYDOWN, sym), false);
    }
};

}  // namespace

TEST_F(KeyButton, IsSizedOnceFromTheNameOfItsKey) {
    gui::key_button b(SDLK_a, gui::BUTTON_SIZE_NORMAL_RESOLUTION);
    EXPECT_EQ(b.label()->text(), "A");
    // The frame adds 20 to the label's width and 8 to its height.
    const int w = b.label()->width() + 20, h = b.label()->height() + 8;
    EXPECT_EQ(b.width(), w);
    EXPECT_EQ(b.height(), h);
    // The key press below is taken only while the button grabs, so the click has to succeed first.
    ASSERT_TRUE(click(b, 5, 5));
    EXPECT_TRUE(key(b, SDLK_LSHIFT));
    EXPECT_EQ(b.label()->text(), "LSHIFT");
    EXPECT_EQ(b.width(), w) << "a longer name does not widen it";
}

TEST_F(KeyButton, AClickOnItGrabsTheNextKeyPress) {
    gui::key_button b(SDLK_a, gui::BUTTON_SIZE_NORMAL_RESOLUTION);
    b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 5, 5), false);
    EXPECT_EQ(b.current_frame(), frame("regular_button_pressed"));
    b.process_event(motion_event(300, 5), false);
    EXPECT_EQ(b.current_frame(), frame("regular_button_pressed")) << "pressed stays pressed";
    // The press was on the button but the release is not, so no grab starts and the release stays
    // free for others.
    EXPECT_FALSE(b.process_event(button_event(SDL_MOUSEBUTTONUP, 300, 5), false));
    EXPECT_FALSE(b.grabbing()) << "released off the button";
    EXPECT_EQ(b.current_frame(), frame("regular_button"));

    EXPECT_TRUE(click(b, 5, 5));
    EXPECT_TRUE(b.grabbing());
    EXPECT_EQ(b.label()->text(), "...");
    EXPECT_EQ(b.current_frame(), frame("regular_button_focus"));
    // The pointer leaves the button here, which would otherwise cost it the focus frame.
    b.process_event(motion_event(300, 5), false);
    EXPECT_EQ(b.current_frame(), frame("regular_button_focus")) << "motion waits while grabbing";

    EXPECT_TRUE(key(b, SDLK_q));
    EXPECT_EQ(b.get_key(), SDLK_q);
    EXPECT_EQ(b.label()->text(), "Q");
    EXPECT_FALSE(b.grabbing());
    EXPECT_EQ(b.current_frame(), frame("regular_button"));
    EXPECT_FALSE(key(b, SDLK_w)) << "one key per click";
    EXPECT_EQ(b.get_key(), SDLK_q);
}

TEST_F(KeyButton, EscapeAndReturnBecomeTheKeyButPassOnToTheDialog) {
    for (SDLKey k : {SDLK_ESCAPE, SDLK_RETURN}) {
        // A new button for each key, because the grab is still on after the first one.
        gui::key_button b(SDLK_a, gui::BUTTON_SIZE_NORMAL_RESOLUTION);
        ASSERT_TRUE(click(b, 5, 5));
        // The key is stored, yet the press is not claimed and the grab goes on, so the label keeps
        // its dots.
        EXPECT_FALSE(key(b, k));
        EXPECT_EQ(b.get_key(), k);
        EXPECT_EQ(b.label()->text(), "...");
        EXPECT_TRUE(b.grabbing());
    }
}

TEST_F(KeyButton, AClickElsewhereCancelsTheGrab) {
    gui::key_button b(SDLK_z, gui::BUTTON_SIZE_NORMAL_RESOLUTION);
    b.set_loc(50, 50);
    ASSERT_TRUE(click(b, 55, 55));
    // The key stays as it was and the label goes back from "..." to its name.
    EXPECT_FALSE(click(b, 5, 5));
    EXPECT_FALSE(b.grabbing());
    EXPECT_EQ(b.label()->text(), "Z");
    EXPECT_EQ(b.get_key(), SDLK_z);
    // The button starts at x = 50, and a point has to lie beyond that to count as inside.
    EXPECT_FALSE(click(b, 50, 55)) << "the edge is outside";
    b.process_event(motion_event(55, 55), false);
    EXPECT_EQ(b.current_frame(), frame("regular_button_focus"));
    b.process_event(key_event(SDL_KEYDOWN, SDLK_a), true);
    EXPECT_EQ(b.current_frame(), frame("regular_button")) << "a claimed event drops the focus";
}

// A key button in a dialog grabbing the left Shift key, pressed with its modifier bit as SDL
// sends it, through the modal loop; the Escape after it closes the dialog.
TEST_F(KeyButton, GrabsAModifierKeyInAModalDialog) {
    gui::dialog d(0, 0, 256, 192);
    auto b = std::make_shared<gui::key_button>(SDLK_RETURN, gui::BUTTON_SIZE_NORMAL_RESOLUTION);
    d.add_widget(b, 60, 70);
    const int x = 60 + b->width() / 2, y = 70 + b->height() / 2;
    // Pushed events do not move the faked pointer, so it is put where they claim to be.
    devices().x = x;
    devices().y = y;
    // The whole sequence is queued beforehand, because show_modal() returns only once the dialog
    // has closed.
    push(motion_event(x, y));
    push(button_event(SDL_MOUSEBUTTONDOWN, x, y));
    push(button_event(SDL_MOUSEBUTTONUP, x, y));
    push(key_event(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT));
    push(key_event(SDL_KEYUP, SDLK_LSHIFT));
    // The Shift press has ended the grab by now, so Escape does not replace the key.
    push(key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    d.show_modal();
    EXPECT_TRUE(d.cancelled());
    EXPECT_EQ(b->get_key(), SDLK_LSHIFT);
    EXPECT_EQ(b->label()->text(), "LSHIFT");

    // The regular frame with the new name centred on it.
    gui::dialog ref(0, 0, 256, 192);
    auto name = std::make_shared<gui::graphical_font_label>("LSHIFT", "door_label", 2);
    // Each half is rounded down before the subtraction: sizes 70 and 61 give 35 - 30 = 5, where
    // halving the difference would give 4.
    ref.add_widget(name, 60 + b->width() / 2 - name->width() / 2,
                   70 + b->height() / 2 - name->height() / 2);
    gl_test_support::clear_to(0, 0, 0);
    ref.draw();
    framed_gui_element::get("regular_button")->blit(60, 70, b->width(), b->height());
    // The frame was drawn over the label that ref.draw() had put there, so the label is drawn once
    // more on top.
    ref.children().front()->draw();
    const std::vector<std::uint32_t> want = gl_test_support::read_frame(0, 0, 256, 192);
    // Cleared again, so that nothing left of the reference picture can make the comparison pass.
    gl_test_support::clear_to(0, 0, 0);
    d.draw();
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 256, 192, want));
}
