// Dialogs: widgets that hold child widgets, hand them events in the dialog's own coordinates,
// draw them over a darkened and framed view of the game, and run a modal loop of their own that
// Return closes and Escape cancels. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "graphics/texture.hpp"
#include "gui/input.hpp"
#include "gui/widget.hpp"

namespace gui {

class dialog : public widget, public input::listener_container {
public:
    // The order of the values is part of the interface: any value but MOVE_RIGHT moves down.
    enum ADD_DIRECTION { MOVE_DOWN = 0, MOVE_RIGHT = 1 };

    dialog(int x, int y, int w, int h);

    bool process_event(const SDL_Event& event, bool claimed) override;
    void handle_draw() const override;
    bool handle_event(const SDL_Event& event, bool claimed) override;

    // Runs until the dialog is closed or a quit arrives; cancelled() then tells how it closed.
    virtual void show_modal();

    // Places the widget at (x, y), then sets the next automatic place past it.
    dialog& add_widget(const widget_ptr& w, int x, int y, ADD_DIRECTION dir = MOVE_DOWN);
    dialog& add_widget(const widget_ptr& w, ADD_DIRECTION dir = MOVE_DOWN);
    void remove_widget(const widget_ptr& w);
    // The new widget takes the old one's place, size and slot among the children.
    void replace_widget(const widget_ptr& old_widget, const widget_ptr& new_widget);
    // The next automatic place stays.
    dialog& clear();

    void show();
    void close() { opened_ = false; }
    void cancel() {
        cancelled_ = true;
        opened_ = false;
    }
    bool cancelled() const { return cancelled_; }
    bool is_open() const { return opened_; }

    void set_background_alpha(int alpha) { bg_alpha_ = alpha; }
    void set_padding(int padding) { padding_ = padding; }
    int padding() const { return padding_; }
    void set_background(const graphics::texture& t) { background_ = t; }
    void set_on_quit(const std::function<void()>& f) { on_quit_ = f; }
    const std::vector<widget_ptr>& children() const { return widgets_; }

protected:
    virtual bool handle_event_children(const SDL_Event& event, bool claimed);
    virtual void handle_draw_children() const;

    void prepare_draw() const;
    void complete_draw();

private:
    std::vector<widget_ptr> widgets_;
    bool opened_;
    bool cancelled_;
    // Opacity of the black behind the dialog; 0 draws no fill and leaves the screen uncleared.
    int bg_alpha_;
    std::function<void()> on_quit_;
    int padding_;
    int add_x_, add_y_;
    graphics::texture background_;
    mutable float background_fade_;
    // SDL_GetTicks at the end of the previous modal frame.
    int last_draw_;
};

typedef std::shared_ptr<dialog> dialog_ptr;

}  // namespace gui
