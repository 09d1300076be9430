// What the speech dialog functions need of the talk window, and whether a dialog sequence runs.
// The functions themselves are registered in the object-functions table at start-up.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "level/level_speech_dialog.hpp"
#include "objects/entity.hpp"

// The talk window (the game runtime's speech_dialog): two speakers, one shown at a time, text
// lines revealed over its cycles and answers with a cursor.
class speech_dialog_window : public level_speech_dialog {
public:
    virtual void set_speaker(const_entity_ptr speaker, bool left) = 0;
    // The object speaks from the side opposite the last one.
    virtual void set_speaker_and_flip_side(const_entity_ptr speaker) = 0;
    virtual void set_text(const std::vector<std::string>& text) = 0;
    // The cursor goes to the first; an empty list takes the answers away.
    virtual void set_options(const std::vector<std::string>& options) = 0;
    // A key press, mouse motion or mouse button; true when the window is done.
    virtual bool key_press(const SDL_Event& event) = 0;
    // -1: none.
    virtual int option_selected() const = 0;
    virtual void set_option_selected(int n) = 0;
    // Cycles; below 1: none.
    virtual void set_expiration(int cycles) = 0;
};

typedef std::shared_ptr<speech_dialog_window> speech_dialog_window_ptr;

// Whether a dialog sequence has started and not yet ended or had an answer chosen.
bool is_speech_dialog_running();
