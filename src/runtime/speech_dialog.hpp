// The talk window: a framed pane at the bottom (or top) of the screen in which what an object says
// appears one character per cycle, an arrow pointing at the speaker, a blinking arrow while more
// lines follow, and a box of answers with a cursor. The level holds it and runs it each cycle, or
// a dialog sequence drives it. Main thread only.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "gui/gui_section.hpp"
#include "object_functions/speech_dialog_functions.hpp"
#include "objects/entity.hpp"

class speech_dialog : public speech_dialog_window {
public:
    speech_dialog();

    // The side flag stays; the window is placed again at the next draw.
    void set_speaker(const_entity_ptr speaker, bool left) override;
    // The object speaks from the side opposite the last one.
    void set_speaker_and_flip_side(const_entity_ptr speaker) override;
    void set_side(bool left) { left_side_speaking_ = left; }

    // Each string split at line feeds, empty pieces dropped; nothing is wrapped by width.
    void set_text(const std::vector<std::string>& text) override;
    void set_options(const std::vector<std::string>& options) override;

    // A key or mouse-button press; true when the dialog is finished.
    bool key_press(const SDL_Event& event) override;
    // One cycle: one more character shown, the joystick read, the time limit counted; true when
    // the dialog is finished.
    bool process() override;
    void draw() const override;

    // Selects the answer under a window position; false, selecting none (-1), off the answers.
    bool option_at(int x, int y);

    // -1: none.
    int option_selected() const override { return option_selected_; }
    void set_option_selected(int n) override { option_selected_ = n; }
    // Cycles; below 1: none, and the joystick is read instead.
    void set_expiration(int cycles) override { expiration_ = cycles; }

    // Read by tests and the sequence runner.
    const std::vector<std::string>& text() const { return text_; }
    const std::vector<std::string>& options() const { return options_; }
    int revealed() const { return text_char_; }
    int option_width() const { return option_width_; }
    int cycle() const { return cycle_; }
    // The pane's inner area as last placed; empty until the next draw places it.
    const rect& pane_area() const { return pane_area_; }

private:
    // Bytes of the first two lines: what is revealed before the dialog waits for a press.
    int text_length() const;
    bool showing_options() const;
    void move_option_up();
    void move_option_down();
    const_entity_ptr current_speaker() const { return left_side_speaking_ ? left_ : right_; }

    int cycle_;
    const_entity_ptr left_, right_;
    bool left_side_speaking_;
    std::vector<std::string> text_;
    int text_char_;
    std::vector<std::string> options_;
    int option_selected_;
    int option_width_;
    // The previous cycle's joystick: buttons 0 or 1, up, down.
    bool joystick_button_down_, joystick_up_down_, joystick_down_down_;
    int expiration_;
    mutable rect pane_area_;
    const_gui_section_ptr top_corner_, bottom_corner_, top_edge_, bottom_edge_, side_edge_,
        arrow_;
};

typedef std::shared_ptr<speech_dialog> speech_dialog_ptr;

// Where the dialogs read the joystick: the joystick component by default. No joystick can be
// attached where the tests run, so they put a scripted one in place.
struct speech_dialog_joystick {
    void (*update)();
    bool (*up)();
    bool (*down)();
    bool (*button)(int n);
};
void set_speech_dialog_joystick(const speech_dialog_joystick& source);
