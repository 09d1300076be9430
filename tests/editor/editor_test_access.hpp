// The editor's private parts that the cases reach: the one definition of its test friend, so
// that every case of the binary sees the same class.
#pragma once

#include <SDL.h>

#include <vector>

#include "editor/character_editor_dialog.hpp"
#include "editor/editor.hpp"
#include "editor/editor_dialogs.hpp"
#include "gui/input_test_support.hpp"
#include "editor/editor_layers_dialog.hpp"
#include "editor/property_editor_dialog.hpp"
#include "editor/tileset_editor_dialog.hpp"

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

    // The input handlers as the edit loop calls them.
    static void key(editor& e, SDLKey key, SDLMod mod = KMOD_NONE) {
        e.handle_key_press(input_test_support::key_event(SDL_KEYDOWN, key, mod).key);
    }
    // A press or release at the screen point, the fake pointer moved there first.
    static void press(editor& e, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        point_at(x, y, SDL_BUTTON(button));
        press(e, input_test_support::button_event(SDL_MOUSEBUTTONDOWN, x, y, button));
    }
    static void release(editor& e, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        point_at(x, y, 0);
        release(e, input_test_support::button_event(SDL_MOUSEBUTTONUP, x, y, button));
    }
    // One frame's mouse work with the pointer at the screen point and the buttons held.
    static void frame(editor& e, int x, int y, Uint8 buttons = 0) {
        point_at(x, y, buttons);
        e.handle_held_mouse(x, y, buttons);
    }
    static rect boundaries_for(const editor& e, int x, int y) {
        return e.modify_boundaries_rect(e.lvl_->boundaries(), x, y);
    }
    static editor_dialogs::property_editor_dialog& property_dialog(editor& e) {
        return *e.property_dialog_;
    }
    static bool dragging(const editor& e) { return e.dragging_; }
    // The dialogs each entry to the edit loop makes afresh, as it makes them.
    static void enter_loop(editor& e) {
        e.tileset_dialog_.reset(new editor_dialogs::tileset_editor_dialog(e));
        e.layers_dialog_.reset(new editor_dialogs::editor_layers_dialog(e));
        e.current_dialog_ = e.tileset_dialog_.get();
        e.reset_dialog_positions();
    }
    static editor_dialogs::editor_layers_dialog* layers(editor& e) { return e.layers_dialog_.get(); }
    static editor_dialogs::tileset_editor_dialog* tilesets(editor& e) {
        return e.tileset_dialog_.get();
    }
    static editor_dialogs::character_editor_dialog* characters(editor& e) {
        return e.character_dialog_.get();
    }
    static std::vector<editor::tileset>& tileset_list() { return editor::tileset_list(); }

private:
    static void point_at(int x, int y, Uint8 buttons) {
        input_test_support::devices().x = x;
        input_test_support::devices().y = y;
        input_test_support::devices().buttons = buttons;
    }
};
