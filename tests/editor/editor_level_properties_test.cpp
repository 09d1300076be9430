// The level properties dialog driven through its own widgets: each click rebuilds the dialog from
// inside the clicked widget's callback, the background popup, the segmentation boxes, the title
// and neighbour prompts run as modal loops of their own; none of it is a step to undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor/editor_level_properties_dialog.hpp"
#include "editor/editor_menu_dialog.hpp"
#include "editor/editor_mode_dialog.hpp"
#include "editor_test_support.hpp"
#include "gui/button.hpp"
#include "gui/checkbox.hpp"
#include "gui/grid_widget.hpp"
#include "gui/label.hpp"
#include "level/background.hpp"
#include "level/load_level.hpp"

namespace {

using editor_dialogs::editor_level_properties_dialog;
using input_test_support::push;

// A widget of the dialog where the screen shows it.
struct placed {
    gui::widget* w = nullptr;
    int x = 0, y = 0;
};

class EditorLevelProperties : public editor_screen {
protected:
    void SetUp() override {
        editor_screen::SetUp();
        write_level("plain.cfg",
                    "[level]\nid=\"plain.cfg\"\ndimensions=\"0,0,999,599\"\n"
                    "next_level=\"cave.cfg\"\n[/level]\n");
    }

    // Every widget of the dialog, through its grids, with its place on the screen.
    static std::vector<placed> widgets(const gui::dialog& d) {
        std::vector<placed> out;
        for (const gui::widget_ptr& child : d.children()) {
            const int x = d.x() + child->x(), y = d.y() + child->y();
            out.push_back({child.get(), x, y});
            if (const auto* grid = dynamic_cast<const gui::grid*>(child.get())) {
                for (const gui::widget_ptr& cell : grid->visible_cells())
                    out.push_back({cell.get(), x + cell->x(), y + cell->y()});
            }
        }
        return out;
    }
    // The button whose label reads the text; the nth of them.
    static placed button(const gui::dialog& d, const std::string& text, int nth = 0) {
        for (const placed& p : widgets(d)) {
            const auto* b = dynamic_cast<const gui::button*>(p.w);
            const auto* l = b ? dynamic_cast<const gui::label*>(b->label().get()) : nullptr;
            if (l && l->text() == text && nth-- == 0) return p;
        }
        ADD_FAILURE() << "no button \"" << text << "\"";
        return placed();
    }
    static bool has_label(const gui::dialog& d, const std::string& text) {
        for (const placed& p : widgets(d)) {
            const auto* l = dynamic_cast<const gui::label*>(p.w);
            if (l && l->text() == text) return true;
        }
        return false;
    }
    // The segmentation boxes, top first: ticked or not.
    static std::vector<placed> boxes(const gui::dialog& d) {
        std::vector<placed> out;
        for (const placed& p : widgets(d))
            if (dynamic_cast<const gui::checkbox*>(p.w)) out.push_back(p);
        return out;
    }
    static bool ticked(const placed& p) { return static_cast<gui::checkbox*>(p.w)->checked(); }

    // A press and release at the point, handed to the dialog as its modal loop would.
    static void click(gui::dialog& d, int x, int y) {
        input_test_support::devices().x = x;
        input_test_support::devices().y = y;
        d.process_event(input_test_support::motion_event(x, y), false);
        d.process_event(input_test_support::button_event(SDL_MOUSEBUTTONDOWN, x, y), false);
        d.process_event(input_test_support::button_event(SDL_MOUSEBUTTONUP, x, y), false);
    }
    static void click(gui::dialog& d, const placed& p) {
        ASSERT_NE(p.w, nullptr);
        click(d, p.x + p.w->width() / 2, p.y + p.w->height() / 2);
    }

    // Events a nested modal loop reads from the queue.
    static void push_keys(const std::string& text) {
        for (char c : text) {
            SDL_Event e = input_test_support::key_event(SDL_KEYDOWN, SDLKey(c));
            e.key.keysym.unicode = Uint16(c);
            push(e);
            push(input_test_support::key_event(SDL_KEYUP, SDLKey(c)));
        }
    }
    static void push_key(SDLKey key) {
        push(input_test_support::key_event(SDL_KEYDOWN, key));
        push(input_test_support::key_event(SDL_KEYUP, key));
    }
    static void push_click(int x, int y) {
        push(input_test_support::motion_event(x, y));
        push(input_test_support::button_event(SDL_MOUSEBUTTONDOWN, x, y));
        push(input_test_support::button_event(SDL_MOUSEBUTTONUP, x, y));
    }
    // Clicks the button whose prompt reads the events pushed before; a close request after
    // them ends a prompt they did not.
    static void answer(gui::dialog& d, const placed& b) {
        push(input_test_support::quit_event());
        click(d, b);
        input_test_support::drain_queue();
    }

    // The untouched history: no step, nothing to save.
    static void expect_no_change(const editor& e) {
        EXPECT_EQ(e.undo_size(), 0u);
        EXPECT_EQ(e.level_changed(), 0);
        EXPECT_FALSE(e.unsaved());
    }

    std::vector<std::uint32_t> frame_of(const editor& e, const std::string& label) {
        start_frame();
        e.draw_frame();
        return finish_frame(label);
    }
};

TEST_F(EditorLevelProperties, TheBackgroundIsChosenFromTheSortedPopupAndDrawn) {
    editor& e = open("plain.cfg");
    const std::vector<std::uint32_t> without = frame_of(e, "no-background");
    editor_level_properties_dialog d(e);
    button(d, "(no background)");
    start_frame();
    d.draw();
    finish_frame("dialog");

    click(d, button(d, "(no background)"));
    const gui::grid* popup = dynamic_cast<const gui::grid*>(d.children().back().get());
    ASSERT_NE(popup, nullptr) << "no popup";
    std::vector<std::string> ids = background::get_available_backgrounds();
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(popup->nrows(), int(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(static_cast<const gui::label&>(*popup->visible_cells()[i]).text(), ids[i]);
    }
    start_frame();
    d.draw();
    finish_frame("popup");

    // A press beside every row only closes the popup.
    const size_t children = d.children().size();
    click(d, popup->x() + popup->width() + 40, popup->y() + 2);
    EXPECT_EQ(d.children().size(), children - 1);
    EXPECT_EQ(e.get_level().background_id(), "");

    click(d, button(d, "(no background)"));
    popup = dynamic_cast<const gui::grid*>(d.children().back().get());
    const size_t sky = size_t(std::find(ids.begin(), ids.end(), "sky") - ids.begin());
    ASSERT_LT(sky, ids.size());
    click(d, popup->x() + 5, popup->y() + int(sky) * popup->row_height() + popup->row_height() / 2);
    EXPECT_EQ(e.get_level().background_id(), "sky");
    ASSERT_TRUE(e.get_level().get_background());
    EXPECT_EQ(e.get_level().get_background()->id(), "sky");
    button(d, "sky");
    EXPECT_EQ(d.children().size(), children - 1) << "the popup went with the choice";
    start_frame();
    d.draw();
    finish_frame("dialog-sky");

    // Sky between the menu bar and the hills, left of the palette, where there was none; the
    // clouds drift, and the debug lines of the process stand over both.
    const std::vector<std::uint32_t> with = frame_of(e, "sky");
    const auto blue = [](std::uint32_t p) { return int((p >> 16) & 0xff) > int(p & 0xff) + 30; };
    int blue_before = 0, blue_after = 0, area = 0;
    for (int y = 45; y < 250; y += 3) {
        for (int x = 0; x < 570; x += 3) {
            ++area;
            blue_before += blue(at(without, x, y));
            blue_after += blue(at(with, x, y));
        }
    }
    EXPECT_LT(blue_before, area / 20);
    EXPECT_GT(blue_after, area * 3 / 4);
    expect_no_change(e);
}

TEST_F(EditorLevelProperties, SegmentingTakesWholeTilesInOneDirection) {
    const struct {
        int width, height;
        bool horizontal;
        int segment, boundary_w, boundary_h;
    } cases[] = {
        {1000, 600, true, 1024, 1024, 600},
        {1024, 600, true, 1024, 1024, 600},
        {1000, 600, false, 608, 1000, 608},
        {1000, 640, false, 640, 1000, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                     (c.horizontal ? " horizontally" : " vertically"));
        editor& e = open("plain.cfg");
        level& lvl = e.get_level();
        lvl.set_boundaries(rect(0, 0, c.width, c.height));
        editor_mode_dialog palette(e, 580, 0, 220, 160);
        editor_level_properties_dialog d(e);
        std::vector<placed> both = boxes(d);
        ASSERT_EQ(both.size(), 2u);
        EXPECT_FALSE(ticked(both[0]) || ticked(both[1]));

        click(d, both[c.horizontal ? 0 : 1]);
        EXPECT_EQ(c.horizontal ? lvl.segment_width() : lvl.segment_height(), c.segment);
        EXPECT_EQ(c.horizontal ? lvl.segment_height() : lvl.segment_width(), 0);
        EXPECT_EQ(lvl.boundaries(), rect(0, 0, c.boundary_w, c.boundary_h));
        const std::vector<placed> one = boxes(d);
        ASSERT_EQ(one.size(), 1u) << "the other direction's box is gone";
        EXPECT_TRUE(ticked(one[0]));
        EXPECT_EQ(one[0].y, both[c.horizontal ? 0 : 1].y);
        if (c.horizontal && c.width == 1000) {
            start_frame();
            d.draw();
            finish_frame("horizontal");
        }
        // The segments tool waits for the palette's next rebuild.
        EXPECT_EQ(palette.tool_borders().size(), 7u);
        palette.init();
        EXPECT_EQ(palette.tool_borders().size(), 8u);

        click(d, one[0]);
        EXPECT_EQ(lvl.segment_width(), 0);
        EXPECT_EQ(lvl.segment_height(), 0);
        EXPECT_EQ(lvl.boundaries(), rect(0, 0, c.boundary_w, c.boundary_h)) << "the boundary stays";
        EXPECT_EQ(boxes(d).size(), 2u);
        expect_no_change(e);
    }
}

TEST_F(EditorLevelProperties, TitleAndNeighboursThroughTheirPrompts) {
    editor& e = open("plain.cfg");
    level& lvl = e.get_level();
    const std::string title = lvl.title();
    editor_level_properties_dialog d(e);

    // Escape leaves the title; Return takes the text typed, also an empty one.
    push_keys("Hill");
    push_key(SDLK_ESCAPE);
    answer(d, button(d, "Change Title"));
    EXPECT_EQ(lvl.title(), title);
    push_keys("Windy Hill");
    push_key(SDLK_RETURN);
    answer(d, button(d, "Change Title"));
    EXPECT_EQ(lvl.title(), "Windy Hill");
    EXPECT_TRUE(has_label(d, "Windy Hill"));
    start_frame();
    d.draw();
    finish_frame("titled");
    push_key(SDLK_RETURN);
    answer(d, button(d, "Change Title"));
    EXPECT_EQ(lvl.title(), "");

    // The chooser lists the known levels under its title, a row each.
    const std::vector<std::string> levels = get_known_levels();
    const size_t duel = size_t(std::find(levels.begin(), levels.end(), "duel.cfg") - levels.begin());
    ASSERT_LT(duel, levels.size());
    const int title_h = gui::label("Next Level", graphics::color_white(), 48).height();
    int row_h = 0;
    for (const std::string& name : levels)
        row_h = std::max(row_h, gui::label(name, graphics::color_white(), 14).height());
    const int duel_y = title_h + 10 + int(duel) * row_h + row_h / 2;

    push_key(SDLK_ESCAPE);
    answer(d, button(d, "Set", 0));
    EXPECT_EQ(lvl.next_level(), "cave.cfg") << "a chooser left without a choice";
    push_click(20, duel_y);
    answer(d, button(d, "Set", 0));
    EXPECT_EQ(lvl.next_level(), "duel.cfg");
    EXPECT_TRUE(has_label(d, "duel.cfg"));
    push_click(20, duel_y);
    answer(d, button(d, "Set", 1));
    EXPECT_EQ(lvl.previous_level(), "duel.cfg");
    EXPECT_EQ(lvl.next_level(), "duel.cfg");
    start_frame();
    d.draw();
    finish_frame("title-and-neighbours");
    expect_no_change(e);

    // Edit > Level Properties runs the dialog until Escape.
    push_key(SDLK_ESCAPE);
    editor_menu_dialog menu(e, 580, 40);
    menu.edit_menu()[0].action();
    for (const SDL_Event& left : input_test_support::take_queue())
        EXPECT_NE(left.type, SDL_KEYDOWN) << "the dialog did not read the Escape";

    // The next save writes them.
    ASSERT_TRUE(e.save_level());
    const std::string saved = level_file("plain.cfg");
    EXPECT_NE(saved.find("next_level=\"duel.cfg\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("previous_level=\"duel.cfg\""), std::string::npos) << saved;
}

}  // namespace
