#include "gui/scrollbar_widget.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/scrollable_widget.hpp"
#include "gui_test_support.hpp"

using namespace input_test_support;

namespace {

// The skin's arrows and track are 16 x 16; the handle's top and bottom 16 x 5.
class ScrollbarWidget : public gui_test {
protected:
    // At (100, 10), 132 tall: a track of 100 from y 26 to 126 for a range of 200 seen 50 at a
    // time, with a step of 10.
    std::unique_ptr<gui::scrollbar_widget> make(int position = 0, int height = 132) {
        auto bar = std::make_unique<gui::scrollbar_widget>([this](int p) { reports.push_back(p); });
        bar->set_step(10);
        bar->set_range(200, 50);
        bar->set_position(position);
        bar->set_loc(100, 10);
        bar->set_dim(10, height);
        return bar;
    }
    bool press(gui::scrollbar_widget& bar, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        return bar.process_event(button_event(SDL_MOUSEBUTTONDOWN, x, y, button), false);
    }
    bool drag_to(gui::scrollbar_widget& bar, int y) {
        devices().buttons = SDL_BUTTON(1);
        return bar.process_event(motion_event(108, y), false);
    }

    std::vector<int> reports;
};

class on_scroll_probe : public gui::scrollable_widget {
public:
    void handle_draw() const override { scrollable_widget::handle_draw(); }
    void on_set_yscroll(int old_value, int value) override { calls.push_back({old_value, value}); }
    std::vector<std::pair<int, int>> calls;
};

}  // namespace

TEST_F(ScrollbarWidget, IsAsWideAsItsArrowAndLaysItsHandleOutOverTheTrack) {
    auto bar = make(100);
    EXPECT_EQ(bar->width(), 16);
    EXPECT_EQ(bar->height(), 132);
    // The handle starts 100 * 100 / 200 pixels down the track and is 50 * 100 / 200 long.
    const SDL_Event on_handle = button_event(SDL_MOUSEBUTTONDOWN, 108, 26 + 50 + 10);
    EXPECT_TRUE(bar->process_event(on_handle, false));
    EXPECT_TRUE(bar->dragging());
    EXPECT_TRUE(reports.empty());
}

TEST_F(ScrollbarWidget, ClicksStepOnTheArrowsAndPageOnTheTrackClampedAtBothEnds) {
    const struct {
        int start, y;
        int position;
        // A second press, where the moved handle now lies: it grabs the handle.
        int then_y = -1;
    } cases[] = {
        {0, 20, 0},        // the up arrow at the top
        {30, 20, 20},      // the up arrow
        {0, 130, 10},      // the down arrow
        {150, 130, 150},   // the down arrow at the bottom
        {0, 100, 40},      // the track below the handle: a page less one step
        {150, 30, 110},    // the track above the handle
        {20, 27, 0},       // above the handle, clamped at 0
        {140, 140, 150},   // the bottom edge still counts
        {0, 100, 40, 60},  // the handle paged down from 26-51 to 46-71
    };
    for (const auto& c : cases) {
        reports.clear();
        auto bar = make(c.start);
        EXPECT_TRUE(press(*bar, 108, c.y)) << c.start << " " << c.y;
        EXPECT_EQ(bar->position(), c.position) << c.start << " " << c.y;
        if (c.position == c.start) {
            EXPECT_TRUE(reports.empty());
        } else {
            EXPECT_EQ(reports, std::vector<int>{c.position});
        }
        if (c.then_y < 0) continue;
        EXPECT_TRUE(press(*bar, 108, c.then_y));
        EXPECT_TRUE(bar->dragging()) << c.start << " " << c.y << " then " << c.then_y;
        EXPECT_EQ(bar->position(), c.position);
    }
}

TEST_F(ScrollbarWidget, TheRightAndBottomEdgesAreInsideAndAClaimedEventIsIgnored) {
    auto bar = make(20);
    EXPECT_TRUE(press(*bar, 116, 142));
    EXPECT_EQ(bar->position(), 30);
    EXPECT_FALSE(press(*bar, 117, 130));
    EXPECT_FALSE(press(*bar, 108, 143));
    EXPECT_FALSE(press(*bar, 99, 130));
    EXPECT_TRUE(bar->process_event(button_event(SDL_MOUSEBUTTONDOWN, 108, 130), true));
    EXPECT_EQ(bar->position(), 30);
}

TEST_F(ScrollbarWidget, AStepOfZeroChangesNothingButIsClaimed) {
    auto bar = make(20);
    bar->set_step(0);
    EXPECT_TRUE(press(*bar, 108, 20));
    EXPECT_TRUE(press(*bar, 108, 130));
    EXPECT_EQ(bar->position(), 20);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ScrollbarWidget, TheWheelActsAsAClickAtThePointer) {
    auto bar = make(0);
    EXPECT_TRUE(press(*bar, 108, 130, SDL_BUTTON_WHEELDOWN));
    EXPECT_TRUE(press(*bar, 108, 130, SDL_BUTTON_WHEELDOWN));
    EXPECT_TRUE(press(*bar, 108, 20, SDL_BUTTON_WHEELUP));
    EXPECT_EQ(reports, (std::vector<int>{10, 20, 10}));
}

TEST_F(ScrollbarWidget, DragsFollowThePointerSnappedToTheStepAndReportEveryMotion) {
    auto bar = make(0);
    ASSERT_TRUE(press(*bar, 108, 30));
    ASSERT_TRUE(bar->dragging());
    // 3 pixels of a 100-pixel track over a range of 200 are 6, less than one step.
    EXPECT_FALSE(drag_to(*bar, 33));
    EXPECT_EQ(bar->position(), 0);
    EXPECT_FALSE(drag_to(*bar, 55));
    EXPECT_EQ(bar->position(), 50);
    EXPECT_FALSE(drag_to(*bar, 500));
    EXPECT_EQ(bar->position(), 150);
    EXPECT_EQ(reports, (std::vector<int>{0, 50, 150}));

    // Motion with no button held ends the drag without a release.
    devices().buttons = 0;
    EXPECT_FALSE(bar->process_event(motion_event(108, 40), false));
    EXPECT_FALSE(bar->dragging());
    EXPECT_FALSE(drag_to(*bar, 30));
    EXPECT_EQ(reports.size(), 3u);

    ASSERT_TRUE(press(*bar, 108, 26 + 75 + 5));
    EXPECT_FALSE(bar->process_event(button_event(SDL_MOUSEBUTTONUP, 108, 40), false));
    EXPECT_FALSE(bar->dragging());
}

TEST_F(ScrollbarWidget, ADragAlongABarWithNoTrackDoesNothing) {
    auto bar = make(0, 32);
    ASSERT_TRUE(press(*bar, 108, 26));
    ASSERT_TRUE(bar->dragging());
    EXPECT_FALSE(drag_to(*bar, 60));
    EXPECT_EQ(bar->position(), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ScrollbarWidget, ARangeOfZeroPlacesOnlyTheArrowsAndTheTrack) {
    gui::scrollbar_widget bar([](int) {});
    bar.set_loc(40, 0);
    bar.set_dim(10, 100);
    EXPECT_EQ(bar.height(), 100);
    // The handle stays where it was made, outside the bar.
    bar.set_range(0, 0);
    EXPECT_FALSE(bar.dragging());
    EXPECT_TRUE(bar.process_event(button_event(SDL_MOUSEBUTTONDOWN, 48, 50), false));
    EXPECT_FALSE(bar.dragging()) << "the press lands on the track below the handle";
}

TEST_F(ScrollbarWidget, TheRangeClampsAPositionOutsideIt) {
    gui::scrollbar_widget bar([](int) {});
    bar.set_position(-5);
    bar.set_range(100, 40);
    EXPECT_EQ(bar.position(), 60);
    bar.set_position(30);
    bar.set_range(100, 40);
    EXPECT_EQ(bar.position(), 30);
    bar.set_range(20, 40);
    EXPECT_EQ(bar.position(), -20) << "a window larger than the range";
}

TEST_F(ScrollbarWidget, AScrollableWidgetHasABarOnlyWhileItsContentIsTaller) {
    on_scroll_probe s;
    s.set_loc(10, 20);
    s.set_dim(50, 100);
    s.set_scroll_step(7);
    s.set_virtual_height(100);
    EXPECT_FALSE(s.scrollbar());
    s.set_virtual_height(101);
    ASSERT_TRUE(s.scrollbar());
    EXPECT_EQ(s.scrollbar()->x(), 60);
    EXPECT_EQ(s.scrollbar()->y(), 20);
    EXPECT_EQ(s.scrollbar()->height(), 100);
    EXPECT_EQ(s.scrollbar()->step(), 7);
    s.set_loc(0, 0);
    EXPECT_EQ(s.scrollbar()->x(), 50);

    // The bar's clicks reach the widget as a new scroll offset.
    EXPECT_TRUE(s.process_event(button_event(SDL_MOUSEBUTTONDOWN, 55, 95), false));
    EXPECT_EQ(s.yscroll(), 1);
    EXPECT_EQ(s.calls, (std::vector<std::pair<int, int>>{{0, 1}}));
    s.set_virtual_height(50);
    EXPECT_FALSE(s.scrollbar());
    EXPECT_EQ(s.yscroll(), 1) << "dropping the bar leaves the offset";
    EXPECT_FALSE(s.process_event(button_event(SDL_MOUSEBUTTONDOWN, 55, 95), false));
}
