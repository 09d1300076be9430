/*
 * Types into gui::text_entry_widget and checks its text, its cursor and which events it claims.
 * The helpers typed() and ch() build key presses that carry both a key symbol and a Unicode value:
 * editing keys are told by the symbol, characters by the value. The first tests hand events
 * straight to the widget, and the last queues them for a dialog's modal loop and then compares the
 * drawn text and cursor with a label's.
 */
#include "gui/text_entry_widget.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/dialog.hpp"
#include "gui/graphical_font_label.hpp"
#include "gui_test_support.hpp"

using namespace input_test_support;

namespace {

class TextEntry : public gui_test {};

// A key press as SDL delivers it with Unicode translation on.
SDL_Event typed(SDLKey sym, Uint16 unicode) {
    SDL_Event e = key_event(SDL_KEYDOWN, sym);
    e.key.keysym.unicode = unicode;
    return e;
}

SDL_Event ch(char c) {
    // SDL's key symbols for lower-case letters equal their ASCII codes, so one char serves as both
    // symbol and Unicode value.
    return typed(SDLKey(c), Uint16(c));
}

}  // namespace

TEST_F(TextEntry, EditsAtTheCursorAndClaimsOnlyPrintableCharacters) {
    const struct {
        std::vector<SDL_Event> keys;
        std::string text;
        int cursor;
    } cases[] = {
        {{ch('a'), ch('b'), typed(SDLK_LEFT, 0), ch('c')}, "acb", 2},
        {{ch('a'), typed(SDLK_LEFT, 0), typed(SDLK_BACKSPACE, 8)}, "a", 0},
        {{ch('a'), typed(SDLK_DELETE, 127)}, "a", 1},
        {{ch('a'), ch('b'), typed(SDLK_LEFT, 0), typed(SDLK_LEFT, 0), typed(SDLK_DELETE, 127)},
         "b",
         0},
        {{ch('a'), typed(SDLK_LEFT, 0), typed(SDLK_LEFT, 0), typed(SDLK_RIGHT, 0),
          typed(SDLK_RIGHT, 0)},
         "a",
         1},
        {{ch('x'), ch('y'), typed(SDLK_BACKSPACE, 8)}, "x", 1},
        {{typed(SDLK_a, 0x141)}, "A", 1},  // only the low 8 bits count
        {{typed(SDLK_a, 0x1e9)}, "", 0},   // 0xe9 is no printable character
        {{typed(SDLK_F1, 0), typed(SDLK_LSHIFT, 0)}, "", 0},
    };
    // Backspace at the start, Delete at the end and arrows past either end change nothing. In the
    // first case the cursor steps back between a and b, c goes in there, and the cursor ends after
    // it at 2.
    for (const auto& c : cases) {
        gui::text_entry_widget entry;
        for (const SDL_Event& e : c.keys) {
            const Uint16 u = e.key.keysym.unicode;
            // Editing keys act on the text but are left unclaimed: Backspace's 8 and Delete's 127
            // both lie outside 32 to 126.
            EXPECT_EQ(entry.process_event(e, false),
                      u >= 32 && (u & 0xff) >= 32 && (u & 0xff) < 127)
                << c.text << " " << u;
        }
        EXPECT_EQ(entry.text(), c.text);
        EXPECT_EQ(entry.cursor(), c.cursor) << c.text;
    }
}

TEST_F(TextEntry, APresetTextPutsTheCursorAtTheStart) {
    gui::text_entry_widget entry;
    entry.set_text("level");
    EXPECT_EQ(entry.cursor(), 0);
    entry.process_event(ch('x'), false);
    EXPECT_EQ(entry.text(), "xlevel");
    // An event that arrives claimed returns true but leaves text and cursor alone, so neither y
    // nor the Backspace shows below.
    EXPECT_TRUE(entry.process_event(ch('y'), true)) << "claimed stays claimed";
    EXPECT_TRUE(entry.process_event(typed(SDLK_BACKSPACE, 8), true));
    EXPECT_EQ(entry.text(), "xlevel");
    EXPECT_EQ(entry.cursor(), 1);
    EXPECT_FALSE(entry.process_event(button_event(SDL_MOUSEBUTTONDOWN, 1, 1), false));
}

// Typing into an entry of a dialog through the modal loop; Return, unclaimed, closes it.
TEST_F(TextEntry, TypingInAModalDialogShowsTheTextAndTheCursorAtItsEnd) {
    gui::dialog d(0, 0, 256, 192);
    auto entry = std::make_shared<gui::text_entry_widget>();
    entry->set_dim(200, 28);
    d.add_widget(entry, 30, 60);
    // The events must be queued before show_modal(), which returns only once Return has closed the
    // dialog.
    for (char c : std::string("moat"))
        push(ch(c));
    push(typed(SDLK_BACKSPACE, 8));
    push(ch('s'));
    push(typed(SDLK_RETURN, 13));
    d.show_modal();
    EXPECT_FALSE(d.cancelled());
    EXPECT_EQ(entry->text(), "moas");
    EXPECT_EQ(entry->cursor(), 4);

    // The text is drawn as a label of the font would draw it, the cursor right of it.
    const rect r = graphical_font::get("default")->dimensions("moas", 2);
    gui::dialog ref(0, 0, 256, 192);
    ref.add_widget(std::make_shared<gui::graphical_font_label>("moas", "default", 2), 30, 60);
    gl_test_support::clear_to(0, 0, 0);
    ref.draw();
    // The label's pixels must be read now, before the next clear wipes them.
    const std::vector<std::uint32_t> text = gl_test_support::read_frame(30, 60, r.w(), 28);

    gl_test_support::clear_to(0, 0, 0);
    d.draw();
    std::vector<std::uint32_t> want = gl_test_support::read_frame(0, 0, 256, 192);
    pixel_model model(256, 192, 0);
    // Starting from the drawn frame limits the comparison to the text and the cursor bar pasted
    // over it. A bar wider than 2 pixels would pass here, so the last check looks at the pixel
    // just right of it.
    model.paste(0, 0, 256, 192, want);
    model.paste(30, 60, r.w(), 28, text);
    model.fill(30 + r.w() + 2, 60, 2, 28, rgba_word(255, 255, 255));
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 256, 192, model.words()));
    EXPECT_NE(gl_test_support::read_frame(30 + r.w() + 4, 60, 1, 1)[0], rgba_word(255, 255, 255));
}
