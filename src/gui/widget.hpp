// The base of every widget: a rectangle in its parent's coordinates, visibility and a tooltip;
// the one global tooltip box that follows the pointer; the normalisation of mouse events from
// window pixels into a widget's space; and the GUI translation map. Main thread only.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "gui/input.hpp"

namespace gui {

class widget : public virtual input::listener {
public:
    ~widget() override;

    // Shows or hides the tooltip on unclaimed motion over the widget, then handle_event.
    bool process_event(const SDL_Event& event, bool claimed) override;
    virtual void set_loc(int x, int y);
    virtual void set_dim(int w, int h);
    virtual void handle_draw() const = 0;
    virtual bool handle_event(const SDL_Event& event, bool claimed);

    int x() const { return x_; }
    int y() const { return y_; }
    int width() const { return w_; }
    int height() const { return h_; }

    // Calls handle_draw while visible.
    void draw() const;
    bool visible() const { return visible_; }
    void set_visible(bool visible) { visible_ = visible; }
    // Translated; shown from the next motion over the widget on.
    void set_tooltip(const std::string& text);

    // A mouse event from the parent's space into this widget's: scaled from window pixels to the
    // virtual screen where the event enters the widget tree, then moved by the widget's
    // position. A point left of or above the widget wraps to a large unsigned coordinate.
    void normalize_event(SDL_Event* event) const;

protected:
    widget();

private:
    int x_, y_, w_, h_;
    std::shared_ptr<std::string> tooltip_;
    bool tooltip_displayed_;
    bool visible_;
};

typedef std::shared_ptr<widget> widget_ptr;
typedef std::shared_ptr<const widget> const_widget_ptr;

// Strictly inside the widget's rectangle: the outermost rows and columns do not count.
bool strictly_inside(const widget& w, int px, int py);

// Held by a container while it hands an event on to its children: their events are already in
// virtual-screen pixels, so containers below it only move them by their own position. The
// container's position adds to the origin of the dispatch on screen.
class container_dispatch {
public:
    explicit container_dispatch(const widget& container);
    ~container_dispatch();
    container_dispatch(const container_dispatch&) = delete;
    container_dispatch& operator=(const container_dispatch&) = delete;

private:
    int dx_, dy_;
};

// Held by a modal loop while it runs: the events of its own pump come fresh from the window,
// whatever dispatch of an enclosing loop is still running.
class top_level_events {
public:
    top_level_events();
    ~top_level_events();
    top_level_events(const top_level_events&) = delete;
    top_level_events& operator=(const top_level_events&) = delete;

private:
    int depth_, origin_x_, origin_y_;
};

// The screen position, in virtual-screen pixels, of the space a widget receiving an event now
// lives in: (0, 0) outside every container.
int dispatch_origin_x();
int dispatch_origin_y();

// A pointer position in window pixels scaled to the virtual screen (truncated), then through the
// touch controls.
void window_to_virtual(int* x, int* y);

// Makes the text the current tooltip, rendered in yellow at point size 18.
void set_tooltip(const std::shared_ptr<std::string>& text);
// Only when this very text is current.
void remove_tooltip(const std::shared_ptr<std::string>& text);
// The current tooltip centred above the pointer (in window pixels), pushed inside the screen.
void draw_tooltip();
// The current tooltip text; null when none.
std::shared_ptr<const std::string> current_tooltip();

// The translation of a text, or the text itself when the map has none. The map starts empty.
const std::string& translate_string(const std::string& text);
void add_translation(const std::string& text, const std::string& translation);
void clear_translations();

}  // namespace gui
