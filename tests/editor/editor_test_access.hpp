// The editor's private parts that the cases reach: the one definition of its test friend, so
// that every case of the binary sees the same class.
#pragma once

#include <SDL.h>

#include "editor/editor.hpp"

class editor_test_access {
public:
    static void press(editor& e, const SDL_Event& event) { e.handle_mouse_button_down(event.button); }
    static void release(editor& e, const SDL_Event& event) { e.handle_mouse_button_up(event.button); }
    static void load_stats(editor& e) { e.load_stats(); }
    static gui::dialog* current_dialog(editor& e) { return e.current_dialog_; }
    static editor_dialogs::group_property_editor_dialog& group_dialog(editor& e) {
        return *e.group_property_dialog_;
    }
    static editor_dialogs::segment_editor_dialog* segment_dialog(editor& e) {
        return e.segment_dialog_.get();
    }
    static int selected_segment(const editor& e) { return e.selected_segment_; }
};
