/*
 * Builds and runs the dialog in which the control keys are rebound. make_controls_dialog creates a
 * key button per control, preset to the current binding, and keeps the buttons in a static array
 * as well as in the dialog. "Back" calls apply_controls_dialog, which reads that array, so a
 * dialog has to be made before anything is applied, and making another replaces the buttons.
 */
#include "runtime/controls_dialog.hpp"

#include <array>
#include <memory>
#include <string>

#include "foundation/i18n.hpp"
#include "foundation/preferences.hpp"
#include "gui/button.hpp"
#include "gui/graphical_font_label.hpp"
#include "gui/key_button.hpp"
#include "runtime/controls.hpp"

namespace {

// The buttons of the dialog last opened, by control, for "Back" to read.
std::array<gui::key_button_ptr, controls::NUM_CONTROLS>& key_buttons() {
    static std::array<gui::key_button_ptr, controls::NUM_CONTROLS> buttons;
    return buttons;
}

gui::widget_ptr caption(const std::string& text) {
    return std::make_shared<gui::graphical_font_label>(i18n::tr(text), "door_label", 2);
}

}  // namespace

// Reads the static array rather than the dialog passed in, which is only closed. Two controls may
// end up with the same key.
void apply_controls_dialog(gui::dialog& d) {
    for (int i = 0; i < controls::NUM_CONTROLS; ++i)
        controls::set_keycode(i, key_buttons()[size_t(i)]->get_key());
    d.close();
}

gui::dialog_ptr make_controls_dialog() {
    const int vw = preferences::virtual_screen_width(), vh = preferences::virtual_screen_height();
    // With a height of 600 the dialog starts at 60 and is 480 high; with 480 it starts at 10 and
    // is 460 high.
    const bool tall = vh > 480;
    const gui::dialog_ptr dialog =
        std::make_shared<gui::dialog>(200, tall ? 60 : 10, vw - 400, tall ? vh - 120 : vh - 20);
    gui::dialog& d = *dialog;

    const int bw = 70, bh = 60;
    for (int i = 0; i < controls::NUM_CONTROLS; ++i) {
        auto b = std::make_shared<gui::key_button>(SDLKey(controls::get_keycode(i)),
                                                   gui::BUTTON_SIZE_DOUBLE_RESOLUTION);
        b->set_dim(bw, bh);
        key_buttons()[size_t(i)] = b;
    }
    const gui::key_button_ptr* keys = key_buttons().data();
    const gui::widget_ptr directions = caption("Directions"), jump = caption("Jump"),
                          tongue = caption("Tongue"), attack = caption("Attack");
    // The dialog owns the button: a plain pointer back to it holds no cycle.
    gui::dialog* const owner = &d;
    auto back = std::make_shared<gui::button>(caption("Back"),
                                              [owner] { apply_controls_dialog(*owner); },
                                              gui::BUTTON_STYLE_DEFAULT,
                                              gui::BUTTON_SIZE_DOUBLE_RESOLUTION);
    back->set_dim(230, 60);

    const int w = d.width(), h = d.height(), p = d.padding();
    const int dh = directions->height(), jh = jump->height();
    // Half the height left after two captions, four rows of buttons and seven paddings: 460 high
    // with padding 10 and captions of 30 gives (460 - 70 - 60 - 240) / 2 = 45.
    const int t = (h - 7 * p - 2 * dh - 4 * bh) / 2;
    // Three columns of keys, one button and the spacing apart.
    const int a = int(double(w / 2) - 1.5 * bw - p), b = w / 2 - bw / 2, c = b + bw + p;
    d.add_widget(directions, a, t);
    d.add_widget(keys[controls::CONTROL_UP], b, t + dh + p);
    d.add_widget(keys[controls::CONTROL_LEFT], a, t + dh + bh + 2 * p, gui::dialog::MOVE_RIGHT);
    // Down and right are given no coordinates and follow on from the left key, so the order of
    // these calls matters.
    d.add_widget(keys[controls::CONTROL_DOWN], gui::dialog::MOVE_RIGHT);
    d.add_widget(keys[controls::CONTROL_RIGHT], gui::dialog::MOVE_RIGHT);
    const int s = t + dh + 5 * p + 2 * bh;
    d.add_widget(jump, a, s);
    d.add_widget(keys[controls::CONTROL_JUMP]);
    d.add_widget(tongue, b, s);
    d.add_widget(keys[controls::CONTROL_TONGUE]);
    d.add_widget(attack, c, s);
    d.add_widget(keys[controls::CONTROL_ATTACK]);
    d.add_widget(back, w / 2 - 230 / 2, s + jh + bh + 3 * p);
    return dialog;
}

void show_controls_dialog() {
    // The temporary pointer lasts until the end of the statement and so keeps the dialog alive
    // while show_modal runs.
    make_controls_dialog()->show_modal();
}
