// A vertical scrollbar of six skin sections (two arrows, a track and a three-piece handle): clicks
// on the arrows and the track and drags of the handle move its position, reported to its owner.
#pragma once

#include <functional>
#include <memory>

#include "gui/widget.hpp"

namespace gui {

class scrollbar_widget : public widget {
public:
    explicit scrollbar_widget(const std::function<void(int)>& handler);

    // The position is clamped to total - window when it lies outside 0 .. total - window.
    void set_range(int total, int window);
    void set_step(int step) { step_ = step; }
    void set_position(int position) { window_pos_ = position; }
    int position() const { return window_pos_; }
    int step() const { return step_; }
    bool dragging() const { return dragging_; }

    // Lays the pieces out again.
    void set_loc(int x, int y) override;
    // Lays the pieces out for the height; the bar is always as wide as its up arrow.
    void set_dim(int w, int h) override;
    void handle_draw() const override;
    // In the coordinates of the bar's parent.
    bool handle_event(const SDL_Event& event, bool claimed) override;

private:
    // Clamps to 0, then to range - window size.
    void clamp_position();

    std::function<void(int)> handler_;
    widget_ptr uparrow_, downarrow_, handle_, handle_bot_, handle_top_, background_;
    int window_pos_, window_size_, range_, step_;
    bool dragging_;
    int drag_start_, drag_anchor_y_;
};

typedef std::shared_ptr<scrollbar_widget> scrollbar_widget_ptr;

}  // namespace gui
