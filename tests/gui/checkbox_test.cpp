/*
 * Checks a checkbox from its label up to a click in a running dialog. The label is a grid of one
 * row holding the tick box and the text, and a click flips the state and passes the new one to the
 * callback. Direct calls to on_click test the toggling alone; the modal test sends real events
 * through the queue and then looks for the ticked picture in the drawn frame.
 */
#include "gui/checkbox.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gui/dialog.hpp"
#include "gui/grid_widget.hpp"
#include "gui_test_support.hpp"

using namespace input_test_support;

namespace {

class Checkbox : public gui_test {
protected:
    // The tick box as the label grid places it, on the screen.
    static rect tick_box(const gui::checkbox& c) {
        // The cast is unchecked, so the label must be a grid, with the box as its first cell. Cell
        // positions are relative to the grid, whose corner is rounded down to even coordinates
        // first: 45 becomes 44.
        const auto g = std::static_pointer_cast<gui::grid>(c.label());
        const gui::widget_ptr& box = g->visible_cells().front();
        return rect((g->x() & ~1) + box->x(), (g->y() & ~1) + box->y(), box->width(),
                    box->height());
    }
};

}  // namespace

TEST_F(Checkbox, ItsLabelIsATickBoxAndTheTextInOneRow) {
    const auto label =
        std::static_pointer_cast<gui::grid>(gui::create_checkbox_label("Sound", true));
    ASSERT_EQ(label->nrows(), 1);
    EXPECT_EQ(label->visible_cells().size(), 2u);
    EXPECT_EQ(label->col_width(0), 18 + 12) << "the 9-pixel box at scale 2, padded";
    const gui::widget_ptr& text = label->visible_cells()[1];
    EXPECT_EQ(label->col_width(1), text->width() + 12);
    // The text begins where the first column ends, after 18 pixels of box and 12 of padding.
    EXPECT_EQ(text->x(), 30);
    EXPECT_FALSE(label->process_event(button_event(SDL_MOUSEBUTTONDOWN, 5, 5), false))
        << "no selection";
}

TEST_F(Checkbox, TogglesReportTheNewStateAndKeepTheSize) {
    std::vector<bool> reports;
    gui::checkbox c("Music", false, [&](bool on) { reports.push_back(on); });
    const int w = c.width(), h = c.height();
    // The label gets 10 pixels of padding on either side, as in a plain button.
    EXPECT_EQ(w, c.label()->width() + 20);
    c.on_click();
    EXPECT_TRUE(c.checked());
    c.on_click();
    EXPECT_FALSE(c.checked());
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_EQ(c.width(), w);
    EXPECT_EQ(c.height(), h);
}

TEST_F(Checkbox, AnEmptyCallbackStillToggles) {
    gui::checkbox c("Music", false, nullptr);
    EXPECT_NO_THROW(c.on_click());
    EXPECT_TRUE(c.checked());
}

// A checkbox in a dialog, clicked through the modal loop, then drawn ticked.
TEST_F(Checkbox, AClickInAModalDialogTicksIt) {
    // With the dialog at the origin, positions inside it are also positions on the screen.
    gui::dialog d(0, 0, 256, 192);
    std::vector<bool> reports;
    auto c =
        std::make_shared<gui::checkbox>("Music", false, [&](bool on) { reports.push_back(on); });
    d.add_widget(c, 30, 40);
    const int x = 30 + c->width() / 2, y = 40 + c->height() / 2;
    devices().x = x;
    devices().y = y;
    push(motion_event(x, y));
    push(button_event(SDL_MOUSEBUTTONDOWN, x, y));
    push(button_event(SDL_MOUSEBUTTONUP, x, y));
    // Return is queued last, so it closes the loop only after the click has been handled.
    push(key_event(SDL_KEYDOWN, SDLK_RETURN));
    d.show_modal();
    EXPECT_EQ(reports, std::vector<bool>{true});
    ASSERT_TRUE(c->checked());

    gl_test_support::clear_to(0, 0, 0);
    d.draw();
    const rect box = tick_box(*c);
    const std::vector<std::uint32_t> frame = gl_test_support::read_frame(0, 0, 256, 192);
    const auto widgets = pixel_model::load("images/gui/widgets.png");
    pixel_model want(256, 192, 0);
    // The expected picture starts as the frame itself, so only the pixels the box paints are
    // tested; the text and the background match by construction.
    want.paste(0, 0, 256, 192, frame);
    want.draw_section(widgets, gui_section::get("checkbox_ticked")->area(), box.x(), box.y(), 18,
                      18);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 256, 192, want.words()));
    pixel_model unticked(256, 192, 0);
    unticked.paste(0, 0, 256, 192, frame);
    unticked.draw_section(widgets, gui_section::get("checkbox_unticked")->area(), box.x(), box.y(),
                          18, 18);
    EXPECT_NE(unticked.words(), frame) << "the ticked box differs from the unticked one";
}
