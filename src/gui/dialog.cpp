/*
 * Runs a container of widgets either as a blocking loop of its own (show_modal) or as a widget
 * that its owner feeds and draws (show). Each child is held twice, in widgets_ for drawing and as
 * a listener for events, and the methods that add or remove children keep the two in step.
 * Children are placed relative to the dialog, so drawing translates by its position and events are
 * normalized before they reach them. opened_ ends the modal loop, and cancelled_ tells Escape from
 * Return.
 */
#include "gui/dialog.hpp"

#include <algorithm>

#include "graphics/raster.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/gui_hooks.hpp"

namespace gui {

namespace {

// One modal frame per this many milliseconds at most.
const int FRAME_TIME = 20;

}  // namespace

dialog::dialog(int x, int y, int w, int h)
    : opened_(false),
      cancelled_(false),
      bg_alpha_(196),
      padding_(10),
      add_x_(0),
      add_y_(0),
      background_fade_(1.0f),
      last_draw_(-1) {
    set_loc(x, y);
    set_dim(w, h);
}

bool dialog::process_event(const SDL_Event& event, bool claimed) {
    // Comes before the base class and ignores the claim, so a quit is reported even if another
    // listener took the event.
    if (event.type == SDL_QUIT && on_quit_) on_quit_();
    return widget::process_event(event, claimed);
}

bool dialog::handle_event(const SDL_Event& event, bool claimed) {
    bool c = claimed;
    // Return and Escape are handled ahead of the children, which then see the key as already
    // claimed.
    if (!c && opened_ && event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_RETURN) {
            opened_ = false;
            cancelled_ = false;
            c = true;
        } else if (event.key.keysym.sym == SDLK_ESCAPE) {
            opened_ = false;
            cancelled_ = true;
            c = true;
        }
    }
    // Children are called for claimed events too, since a button, for one, resets itself on them;
    // the "or" keeps a claim that they do not return.
    c = handle_event_children(event, c) || c;
    if (c) return true;
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        // The pointer as SDL reports it, brought to the virtual screen as the children's events
        // are, against where the dialog lies on that screen.
        int mx = 0, my = 0;
        input::get_mouse_state(&mx, &my);
        window_to_virtual(&mx, &my);
        const int left = dispatch_origin_x() + x(), top = dispatch_origin_y() + y();
        // A click on the dialog's bare surface is claimed too, so it does not pass to what lies
        // beneath. The far edges are outside: left 100 and width 50 cover 100 to 149.
        return mx >= left && mx < left + width() && my >= top && my < top + height();
    }
    return false;
}

bool dialog::handle_event_children(const SDL_Event& event, bool claimed) {
    SDL_Event ev = event;
    normalize_event(&ev);
    const container_dispatch scope(*this);
    // The qualified call goes straight to the listeners; a plain process_event would enter this
    // dialog's own override again.
    return input::listener_container::process_event(ev, claimed);
}

void dialog::handle_draw() const {
    const SDL_Rect area = {Sint16(x()), Sint16(y()), Uint16(width()), Uint16(height())};
    if (bg_alpha_ != 0) graphics::draw_rect(area, graphics::color_black(), bg_alpha_);
    if (bg_alpha_ != 0 && background_.valid()) {
        // One step per draw, so the pace follows the frame rate: about 15 draws take the picture
        // from full strength to about a quarter.
        if (background_fade_ > 0.25) background_fade_ = float(double(background_fade_) - 0.05);
        glColor4f(1.0f, 1.0f, 1.0f, background_fade_);
        graphics::blit_texture(background_, x(), y(), width(), height(), 0, 0, 1, 1, 0);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    const gui_hooks& hooks = get_gui_hooks();
    // An empty level_in_editor hook counts as not being in the editor.
    if (!(hooks.level_in_editor && hooks.level_in_editor())) {
        if (hooks.draw_current_scene) hooks.draw_current_scene();
        graphics::draw_rect(area, graphics::color_black(), 204);
        framed_gui_element::get("empty_window")->blit(x(), y(), width(), height(), true);
    }
    handle_draw_children();
}

void dialog::handle_draw_children() const {
    glPushMatrix();
    glTranslatef(GLfloat(x()), GLfloat(y()), 0);
    for (const widget_ptr& w : widgets_)
        w->draw();
    glPopMatrix();
}

void dialog::show_modal() {
    opened_ = true;
    cancelled_ = false;
    // The loop's events come from the window, whatever dispatch it was started from.
    const top_level_events fresh;
    input::pump pump;
    pump.register_listener(this);
    // opened_ is read before the events are processed, so the event that closes the dialog is
    // still followed by one last frame.
    while (opened_ && pump.process()) {
        prepare_draw();
        draw();
        draw_tooltip();
        complete_draw();
    }
}

// Returns at once, unlike show_modal: the owner has to pass on events and draw.
void dialog::show() {
    opened_ = true;
    set_visible(true);
}

dialog& dialog::add_widget(const widget_ptr& w, int x, int y, ADD_DIRECTION dir) {
    w->set_loc(x, y);
    widgets_.push_back(w);
    register_listener(w);
    // Sets where the next widget goes if no position is given. With a padding of 10, an 80 x 20
    // widget at (30, 40) leads to (120, 40) for MOVE_RIGHT and to (30, 70) otherwise.
    if (dir == MOVE_RIGHT) {
        add_x_ = x + padding_ + w->width();
        add_y_ = y;
    } else {
        add_x_ = x;
        add_y_ = y + padding_ + w->height();
    }
    return *this;
}

dialog& dialog::add_widget(const widget_ptr& w, ADD_DIRECTION dir) {
    return add_widget(w, add_x_, add_y_, dir);
}

void dialog::remove_widget(const widget_ptr& w) {
    remove_listener(w);
    widgets_.erase(std::remove(widgets_.begin(), widgets_.end(), w), widgets_.end());
}

void dialog::replace_widget(const widget_ptr& old_widget, const widget_ptr& new_widget) {
    // Replacing in place keeps the slot in the drawing order, and the new widget takes over the
    // old one's position and size.
    std::replace(widgets_.begin(), widgets_.end(), old_widget, new_widget);
    new_widget->set_loc(old_widget->x(), old_widget->y());
    new_widget->set_dim(old_widget->width(), old_widget->height());
    register_listener(new_widget);
    remove_listener(old_widget);
}

dialog& dialog::clear() {
    for (const widget_ptr& w : widgets_)
        remove_listener(w);
    widgets_.clear();
    return *this;
}

void dialog::prepare_draw() const {
    prepare_raster();
    // With a bg_alpha_ of 0 nothing is cleared, so the dialog is drawn over what the buffer holds.
    if (bg_alpha_ != 0) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

void dialog::complete_draw() {
    SDL_GL_SwapBuffers();
    const int wait = last_draw_ + FRAME_TIME - int(SDL_GetTicks());
    // At least 1, because a late frame makes the wait negative and the unsigned cast would turn
    // that into a huge delay. Last drawn at 1000, a frame ready at 1012 waits 8 ms and one ready
    // at 1035 waits 1.
    SDL_Delay(Uint32(std::max(wait, 1)));
    last_draw_ = int(SDL_GetTicks());
}

}  // namespace gui
