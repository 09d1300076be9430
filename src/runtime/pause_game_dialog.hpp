// The pause menu that Escape opens during play: the music and sound volumes as sliders, and
// "Resume", "Controls...", "Return to Titlescreen" and "Exit Game"; and the options dialog, a
// dialog on a framed background of its own.
#pragma once

#include <memory>
#include <string>

#include "gui/dialog.hpp"

// ORDER MATTERS: stored as int, carried by interrupt_game_exception; 1 is not used.
enum PAUSE_GAME_RESULT {
    PAUSE_GAME_CONTINUE = 0,
    PAUSE_GAME_QUIT = 2,
    PAUSE_GAME_GO_TO_TITLESCREEN = 3
};

// Thrown from inside a level's cycle (closing the window during a dialog sequence); the play
// loop acts on the result as if the pause dialog had returned it.
struct interrupt_game_exception {
    explicit interrupt_game_exception(PAUSE_GAME_RESULT r = PAUSE_GAME_QUIT) : result(r) {}
    PAUSE_GAME_RESULT result;
};

// Runs the dialog modally over the current level. "Resume" and Escape continue; "Exit Game",
// Return and closing the window quit; "Return to Titlescreen" goes there. The volumes change at
// once, whichever way the dialog ends.
PAUSE_GAME_RESULT show_pause_game_dialog();
// The dialog it shows, laid out for the virtual screen: one column on screens over 599 pixels
// high, two below; its buttons and the window closing write into *result, which starts at
// PAUSE_GAME_QUIT.
std::unique_ptr<gui::dialog> make_pause_game_dialog(PAUSE_GAME_RESULT* result);

// The action of each result button: stores the value and closes the dialog, not cancelled.
void pause_game_dialog_button_pressed(gui::dialog* d, PAUSE_GAME_RESULT* result,
                                      PAUSE_GAME_RESULT value);

// Two filled frames, (162, 100, 118) 14 pixels and (190, 162, 143) 10 pixels beyond the widget's
// rectangle.
void draw_options_background(const gui::widget& w);
// True for a non-empty text that begins with ".".
bool is_dot_name(const std::string& text);

// A dialog whose drawing is its framed background alone: its children are not drawn.
class options_dialog : public gui::dialog {
public:
    options_dialog(int x, int y, int w, int h) : gui::dialog(x, y, w, h) {}
    void handle_draw() const override;
};
