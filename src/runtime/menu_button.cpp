/*
 * Draws the corner button and turns pointer events into its pressed state: handle_event() keeps
 * down_, and draw() picks the section by it, so a press shows from the next draw on.
 */
#include "runtime/menu_button.hpp"

#include "graphics/screen.hpp"
#include "gui/gui_section.hpp"

namespace {

// The tablet-sized screen shows the pictures at their own size.
const int tablet_width = 1024;

}  // namespace

// A pressed skip button on a screen 1024 wide gives "skip_button_down_ipad"; at other widths the
// ending is left out.
std::string menu_button_section(bool skip, bool down, int screen_width) {
    return std::string(skip ? "skip" : "menu") + "_button_" + (down ? "down" : "normal") +
           (screen_width == tablet_width ? "_ipad" : "");
}

menu_button::menu_button() : first_(false), down_(false) {}

void menu_button::reset() {
    first_ = false;
    down_ = false;
}

void menu_button::draw(bool skip) const {
    const int sw = graphics::screen_width();
    const const_gui_section_ptr s = gui_section::get(menu_button_section(skip, down_, sw));
    const int w = s->area().w(), h = s->area().h();
    if (sw == tablet_width) {
        s->blit(tablet_width - 10 - w, 10, w, h);
    } else {
        s->blit(sw - 2 * w - 10, 10, 2 * w, 2 * h);
    }
}

bool menu_button::handle_event(const SDL_Event& event) {
    int x = 0, y = 0;
    if (event.type == SDL_MOUSEMOTION) {
        x = event.motion.x;
        y = event.motion.y;
    } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        x = event.button.x;
        y = event.button.y;
    } else {
        return false;
    }
    // With a picture of 50 by 40 on a screen 800 wide, the corner is x from 671 and y up to 109.
    // Dragging out of it clears the pressed state, and a release outside returns false.
    const rect picture = gui_section::get("menu_button_normal")->area();
    // The corner area reaches 29 pixels beyond the picture at twice its size.
    if (x < graphics::screen_width() - 2 * picture.w() - 29 || y > 2 * picture.h() + 29) {
        down_ = false;
        return false;
    }
    down_ = event.type == SDL_MOUSEBUTTONDOWN ||
            (event.type == SDL_MOUSEMOTION && event.motion.state != 0);
    return event.type == SDL_MOUSEBUTTONUP;
}
