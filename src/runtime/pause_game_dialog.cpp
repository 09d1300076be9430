/*
 * Builds the pause menu, runs it modally and turns the way it ended into a PAUSE_GAME_RESULT. The
 * buttons and the quit handler share one path: each stores its value through the caller's pointer
 * and closes the dialog, and the caller reads the value once the modal loop returns. The sliders
 * bypass that path and act on the sound module directly. The frame drawing and the dot-name test
 * at the end stand apart from the menu.
 */
#include "runtime/pause_game_dialog.hpp"

#include <memory>

#include "foundation/i18n.hpp"
#include "foundation/preferences.hpp"
#include "graphics/raster.hpp"
#include "gui/button.hpp"
#include "gui/graphical_font_label.hpp"
#include "gui/slider.hpp"
#include "runtime/controls_dialog.hpp"
#include "runtime/sound.hpp"

namespace {

gui::widget_ptr door_label(const std::string& text) {
    return std::make_shared<gui::graphical_font_label>(i18n::tr(text), "door_label", 2);
}

gui::widget_ptr pause_button(const std::string& text, const std::function<void()>& on_click,
                            gui::BUTTON_STYLE style = gui::BUTTON_STYLE_NORMAL) {
    const gui::widget_ptr b = std::make_shared<gui::button>(door_label(text), on_click, style,
                                                            gui::BUTTON_SIZE_DOUBLE_RESOLUTION);
    b->set_dim(232, 50);
    return b;
}

void add(gui::dialog& d, const gui::widget_ptr& w, int spacing_after) {
    d.set_padding(spacing_after);
    d.add_widget(w);
}

void add_at(gui::dialog& d, const gui::widget_ptr& w, int x, int y, int spacing_after) {
    d.set_padding(spacing_after);
    d.add_widget(w, x, y);
}

}  // namespace

void pause_game_dialog_button_pressed(gui::dialog* d, PAUSE_GAME_RESULT* result,
                                      PAUSE_GAME_RESULT value) {
    *result = value;
    d->close();
}

std::unique_ptr<gui::dialog> make_pause_game_dialog(PAUSE_GAME_RESULT* result) {
    *result = PAUSE_GAME_QUIT;
    // Made first so that the buttons' actions can name it; placed once its size is known.
    std::unique_ptr<gui::dialog> dialog(new gui::dialog(0, 0, 0, 0));
    gui::dialog& d = *dialog;
    // The actions keep a reference to the dialog and the raw result pointer. The reference
    // survives the return because the unique_ptr moves while the dialog stays put on the heap;
    // *result must live as long as an action can run.
    const auto choose = [&d, result](PAUSE_GAME_RESULT value) {
        return [&d, result, value] { pause_game_dialog_button_pressed(&d, result, value); };
    };

    const gui::widget_ptr music_label = door_label("Music Volume:");
    const gui::widget_ptr music_slider = std::make_shared<gui::slider>(
        200, [](float p) { sound::set_music_volume(p); }, sound::get_music_volume());
    const gui::widget_ptr sound_label = door_label("Sound Volume:");
    const gui::widget_ptr sound_slider = std::make_shared<gui::slider>(
        200, [](float p) { sound::set_sound_volume(p); }, sound::get_sound_volume());
    const gui::widget_ptr resume = pause_button("Resume", choose(PAUSE_GAME_CONTINUE));
    // Neither writes *result nor closes d, so the pause menu is still open afterwards.
    const gui::widget_ptr controls = pause_button("Controls...", [] { show_controls_dialog(); });
    const gui::widget_ptr title_screen =
        pause_button("Return to Titlescreen", choose(PAUSE_GAME_GO_TO_TITLESCREEN));
    const gui::widget_ptr exit_game =
        pause_button("Exit Game", choose(PAUSE_GAME_QUIT), gui::BUTTON_STYLE_DEFAULT);

    const int vw = preferences::virtual_screen_width(), vh = preferences::virtual_screen_height();
    const int label_h = music_label->height(), slider_h = music_slider->height();
    const bool one_column = vh > 599;
    const int w = one_column ? 312 : 564;
    // The constants sum the paddings, the 50-pixel buttons and 40-pixel margins. Two columns: 40 +
    // 4 + 36 + 50 + 20 + 50 + 40 = 240 besides one label and slider. A changed spacing or button
    // height must be carried over here.
    const int h = one_column ? 2 * (label_h + slider_h + 210) : label_h + slider_h + 240;
    // Even, so that the double-size frames fall on whole art pixels.
    d.set_loc((vw / 2 - w / 2) & ~1, (vh / 2 - h / 2) & ~1);
    d.set_dim(w, h);

    add_at(d, music_label, 40, 40, 4);
    add(d, music_slider, 36);
    if (one_column) {
        add(d, sound_label, 4);
        add(d, sound_slider, 36);
        add(d, resume, 20);
        add(d, controls, 20);
    } else {
        add(d, resume, 20);
        add(d, controls, 20);
        // Starts the right column: 40 margin + 232 button + 20 gap = 292. The two buttons added
        // after the branch continue below whichever slider came last.
        add_at(d, sound_label, 292, 40, 4);
        add(d, sound_slider, 36);
    }
    add(d, title_screen, 20);
    add(d, exit_game, 20);
    d.set_on_quit(choose(PAUSE_GAME_QUIT));
    return dialog;
}

PAUSE_GAME_RESULT show_pause_game_dialog() {
    PAUSE_GAME_RESULT result = PAUSE_GAME_QUIT;
    const std::unique_ptr<gui::dialog> d = make_pause_game_dialog(&result);
    d->show_modal();
    // Escape cancels without running an action, leaving the initial PAUSE_GAME_QUIT; the cancelled
    // flag alone tells it from a chosen quit.
    if (d->cancelled() && result == PAUSE_GAME_QUIT) result = PAUSE_GAME_CONTINUE;
    return result;
}

void draw_options_background(const gui::widget& w) {
    // The larger rectangle goes first; the second covers all but a 4-pixel border of it.
    graphics::draw_rect(rect(w.x() - 14, w.y() - 14, w.width() + 28, w.height() + 28),
                        graphics::color(162, 100, 118, 255));
    graphics::draw_rect(rect(w.x() - 10, w.y() - 10, w.width() + 20, w.height() + 20),
                        graphics::color(190, 162, 143, 255));
}

bool is_dot_name(const std::string& text) {
    return !text.empty() && text[0] == '.';
}

void options_dialog::handle_draw() const {
    draw_options_background(*this);
}
