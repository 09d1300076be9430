// The base of widgets whose content may be taller than they are: a vertical scroll offset over a
// virtual height, and a scrollbar right of the widget while the content does not fit.
#pragma once

#include "gui/scrollbar_widget.hpp"
#include "gui/widget.hpp"

namespace gui {

class scrollable_widget : public widget {
public:
    scrollable_widget();

    // Also the scrollbar's change handler; it does not move the bar.
    void set_yscroll(int yscroll);
    void set_virtual_height(int height);
    // Reaches the scrollbar at its next update.
    void set_scroll_step(int step) { step_ = step; }

    void set_loc(int x, int y) override;
    void set_dim(int w, int h) override;
    // Draws the scrollbar; a subclass draws its content first.
    void handle_draw() const override;
    bool handle_event(const SDL_Event& event, bool claimed) override;

    int yscroll() const { return yscroll_; }
    int virtual_height() const { return virtual_height_; }
    int scroll_step() const { return step_; }
    // Null while the content fits.
    const scrollbar_widget_ptr& scrollbar() const { return scrollbar_; }

protected:
    virtual void on_set_yscroll(int old_value, int value);
    void update_scrollbar();

private:
    int yscroll_, virtual_height_, step_;
    scrollbar_widget_ptr scrollbar_;
};

}  // namespace gui
